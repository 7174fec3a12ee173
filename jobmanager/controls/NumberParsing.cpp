#include "jobmanager/controls/NumberParsing.h"

#include <locale.h>
#include <stdlib.h>

#include <limits>

namespace brisquel::controls {
namespace {

std::string_view SkipSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    return text.substr(i);
}

}  // namespace

std::int64_t ReadLeadingInteger(std::string_view text) {
    text = SkipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Accumulate as a negative number so that the int64 minimum is reachable.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const int digit = c - '0';
        if (value < (kMin + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
    if (negative) return value;
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

double ReadLeadingDecimal(std::string_view text) {
    // strtod under the "C" locale: the process locale (set by the GUI toolkit from the
    // environment) would otherwise make "," the decimal point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

std::string KeepOnly(std::string_view text, std::string_view allowed) {
    std::string kept;
    for (char c : text)
        if (allowed.find(c) != std::string_view::npos) kept.push_back(c);
    return kept;
}

}  // namespace brisquel::controls

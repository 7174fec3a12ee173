/*
 * Rewrites a number's text in place for display, either grouped in thousands or as minutes and
 * seconds. The two functions are independent, find the locale's symbols by plain byte search, and
 * leave the text untouched whenever they return early.
 */
#include "jobmanager/controls/ValueTexts.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "jobmanager/controls/NumberParsing.h"

namespace brisquel::controls {

void FormatThousands(std::string& text, const NumberSymbols& symbols) {
    std::string integerPart = text;
    std::string fractionPart;
    if (!symbols.decimalSeparator.empty()) {
        const auto at = text.find(symbols.decimalSeparator);
        if (at != std::string::npos) {
            integerPart = text.substr(0, at);
            fractionPart = text.substr(at);
        }
    }
    std::string sign;
    // The sign comes off first so that the length test and the grouping see digits only; with it,
    // "-123" would count as four bytes and become "-,123".
    if (!symbols.negativeSign.empty() && integerPart.starts_with(symbols.negativeSign)) {
        sign = symbols.negativeSign;
        integerPart.erase(0, sign.size());
    }
    if (integerPart.size() < 4 || integerPart.size() > 128) return;

    std::string grouped;
    grouped.reserve(integerPart.size() + (integerPart.size() / 3) * symbols.thousandsSeparator.size());
    const std::size_t lead = integerPart.size() % 3;
    for (std::size_t i = 0; i < integerPart.size(); ++i) {
        // lead is the size of the short first group: for "1234567" it is 1, so separators go in
        // before indexes 1 and 4.
        if (i != 0 && (i + 3 - lead) % 3 == 0) grouped += symbols.thousandsSeparator;
        grouped.push_back(integerPart[i]);
    }
    text = sign + grouped + fractionPart;
}

void FormatDuration(std::string& text, std::string_view decimalSeparator) {
    std::int64_t value = 0;
    if (!decimalSeparator.empty() && text.find(decimalSeparator) != std::string::npos) {
        // The decimal reader takes ".", whatever the locale's separator.
        const std::size_t at = text.find(decimalSeparator);
        const std::string dotted = text.substr(0, at) + "." + text.substr(at + decimalSeparator.size());
        const double number = std::trunc(ReadLeadingDecimal(dotted));
        // Casting a double outside the 64-bit range is undefined, so huge or non-finite numbers
        // stop here.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return;
        value = static_cast<std::int64_t>(number);
    } else {
        value = ReadLeadingInteger(text);
    }
    if (value == 0) return;
    // Formatting a negative count as unsigned would show 71582788:15 for -1; keep the sign.
    const bool negative = value < 0;
    // Adding 1 before negating keeps the smallest 64-bit value from overflowing; -61 gives 60 + 1
    // = 61.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%llu:%llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 60),
                  static_cast<unsigned long long>(magnitude % 60));
    text = buffer;
}

}  // namespace brisquel::controls

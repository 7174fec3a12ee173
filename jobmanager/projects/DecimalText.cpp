/*
 * Reads decimal numbers leniently, without reporting errors. Parse gathers sign and magnitude in
 * 64 bits, and the two public functions then fit that result into their own ranges.
 */
#include "jobmanager/projects/DecimalText.h"

#include <limits>

namespace brisquel::jobmanager {
namespace {

struct Parsed {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool overflow = false;
};

Parsed Parse(std::string_view text) {
    Parsed result;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) result.negative = text[i++] == '-';
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests for overflow before multiplying. At 1844674407370955161 a next digit 5 still fits,
        // giving the 64-bit maximum, while 6 does not. Once set to the maximum, the magnitude
        // stays there for the remaining digits.
        if (result.magnitude > (kMax - digit) / 10) {
            result.overflow = true;
            result.magnitude = kMax;
        } else if (!result.overflow) {
            result.magnitude = result.magnitude * 10 + digit;
        }
    }
    return result;
}

}  // namespace

std::int32_t ParseDecimal32(std::string_view text) {
    Parsed p = Parse(text);
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int32_t>::max();
    if (p.negative) {
        // The negative range reaches one further: 2147483648 is valid here, and is negated in 64
        // bits because it does not fit a positive int32.
        if (p.magnitude > kMaxPositive + 1) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(p.magnitude));
    }
    if (p.magnitude > kMaxPositive) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(p.magnitude);
}

std::uint64_t ParseDecimalU64(std::string_view text) {
    Parsed p = Parse(text);
    return p.negative ? 0 : p.magnitude;
}

}  // namespace brisquel::jobmanager

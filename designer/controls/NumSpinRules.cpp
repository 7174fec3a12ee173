/*
 * Does the numeric spin's arithmetic: it maps a real value range onto an integer position range,
 * steps either one by an arrow click, and converts values to and from text. The real value and the
 * integer position are stepped by separate functions, each with its own limit and wrap handling.
 * The functions keep no state, so the caller holds the value, the position and the integer range
 * between calls.
 */
#include "designer/controls/NumSpinRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace brisquel::designer {
namespace {

constexpr int kMaxIntegerRange = 32767;
constexpr double kRelativeTolerance = 1e-9;

double Tolerance(double a, double b) {
    // The tolerance grows with the larger operand but never drops below 1e-9, so limits at or near
    // zero still get some slack. For 100 and 99 it is 1e-7.
    return std::max(std::fabs(kRelativeTolerance * std::max(a, b)), kRelativeTolerance);
}

std::string Format(const char* format, double value) {
    std::vector<char> buffer(64);
    for (;;) {
        // The format is the program's own and takes exactly one double.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int n = std::snprintf(buffer.data(), buffer.size(), format, value);
#pragma GCC diagnostic pop
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        // snprintf returns the length it needed without the terminator, so one more byte makes the
        // next pass fit.
        buffer.resize(static_cast<std::size_t>(n) + 1);
    }
}

}  // namespace

std::optional<int> NumSpinIntegerRange(double minimum, double maximum, double step) {
    if (step == 0.0) return std::nullopt;
    const double range = std::fabs(maximum - minimum) / step;
    // Capping before the cast matters, because converting a double too large for int is undefined.
    // A range of 0 to 10 with step 0.5 gives 20.
    if (range > kMaxIntegerRange) return kMaxIntegerRange;
    return static_cast<int>(range);
}

std::optional<int> NumSpinPosition(double value, double minimum, double maximum, int integerRange) {
    // Equal limits would divide by zero below.
    if (minimum == maximum) return std::nullopt;
    if (value < minimum) return 0;
    if (value > maximum) return integerRange;
    // Adding 0.5 before truncating rounds to the nearest position: 2.75 in 0 to 10 with 20
    // positions is 5.5, which becomes 6.
    return static_cast<int>(std::trunc(integerRange * (value - minimum) / (maximum - minimum) + 0.5));
}

double NumSpinStep(double value, double step, int delta, double minimum, double maximum, bool reverse,
                   bool wrap) {
    double next = value + step * (reverse ? -delta : delta);
    // Up as reported: past the maximum, or past the minimum when reversed.
    const bool up = delta >= 0;
    const double tolerance = up ? Tolerance(maximum, next) : Tolerance(minimum, next);
    // Reversing swaps the limit an arrow runs into: a reversed up step lowers the value for a
    // positive step, so it is checked against the minimum.
    const bool towardsMaximum = up != reverse;
    if (towardsMaximum) {
        if (next - maximum > tolerance) next = wrap ? minimum : maximum;
    } else {
        if (minimum - next > tolerance) next = wrap ? maximum : minimum;
    }
    return next;
}

int NumSpinPositionAfterStep(int position, int delta, int integerRange, bool wrap) {
    // The sum is widened so that a large delta cannot overflow int before the range check.
    const long long next = static_cast<long long>(position) + delta;
    if (next > integerRange) return wrap ? 0 : integerRange;
    if (next < 0) return wrap ? integerRange : 0;
    return static_cast<int>(next);
}

std::string NumSpinText(double value, const NumSpinFormat& format) {
    // A custom format's result is returned as printed, without trimming.
    if (!format.formatString.empty()) return Format(format.formatString.c_str(), value);
    std::string text;
    if (format.decimalPlaces == -1) {
        text = Format("%g", value);
    } else {
        text = Format(("%." + std::to_string(format.decimalPlaces) + "f").c_str(), value);
    }
    // Only a fraction that ends the text is trimmed: the zeros of an exponent ("1.5e+20") are
    // digits of the value.
    const std::size_t point = text.find(format.decimalPoint);
    const bool fractionEndsText =
        point != std::string::npos && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(point) + 1,
                                                  text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (format.trimTrailingZeros && fractionEndsText) {
        while (text.size() > point + 1 && text.back() == '0') text.pop_back();
        // If all decimals were zeros the point goes too: "2.000" becomes "2", while "2.500" stops
        // at "2.5".
        if (text.size() == point + 1) text.pop_back();
    }
    return text;
}

double NumSpinReadValue(std::wstring_view text) {
    // wcstod needs a terminated string, which a view does not guarantee.
    const std::wstring copy(text);
    return std::wcstod(copy.c_str(), nullptr);
}

}  // namespace brisquel::designer

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisquel::designer {

// The arithmetic of the numeric spin control, free of widgets.

// The spin's own integer range for a value range and step: |maximum - minimum| / step,
// truncated, at most 32767. nullopt for a step of 0 (the range is left as it was).
std::optional<int> NumSpinIntegerRange(double minimum, double maximum, double step);

// The integer position that mirrors a value: 0 below the minimum, the integer range above the
// maximum, the value's share of the range rounded in between. nullopt when minimum == maximum
// (the position is left as it was).
std::optional<int> NumSpinPosition(double value, double minimum, double maximum, int integerRange);

// The value after an arrow step of delta (+1 up, -1 down, as the arrows report it): value +
// step * delta (delta negated when reversed), then brought back to the limits (or wrapped to
// the other limit) when it passes one by more than a relative tolerance of 1e-9, so a value a
// rounding error past a limit stays as it is.
double NumSpinStep(double value, double step, int delta, double minimum, double maximum, bool reverse,
                   bool wrap);

// The spin's own position after an arrow step: moved by delta, then kept in 0..integer range
// (or wrapped around it).
int NumSpinPositionAfterStep(int position, int delta, int integerRange, bool wrap);

struct NumSpinFormat {
    int decimalPlaces = -1;    // -1: "%g"
    std::string formatString;  // printf format taking one double; empty: the built-in formatting
    bool trimTrailingZeros = true;
    char decimalPoint = '.';
};

// The buddy's text for a value. With trimming, trailing '0's and then a trailing decimal point
// go, but only right of the decimal point (100 with no decimals stays "100") and never from an
// exponent ("1.5e+20" stays).
std::string NumSpinText(double value, const NumSpinFormat& format);

// The buddy's text as a number: the longest leading part that reads as one, 0.0 for none.
double NumSpinReadValue(std::wstring_view text);

}  // namespace brisquel::designer

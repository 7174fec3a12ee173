#pragma once

#include <string>
#include <string_view>

namespace brisquel::controls {

// The number symbols of the user's locale that the list controls show numbers with. Each is
// a whole text (the French thousands separator U+202F is three UTF-8 bytes).
struct NumberSymbols {
    std::string negativeSign = "-";
    std::string decimalSeparator = ".";
    std::string thousandsSeparator = ",";
};

// Groups the integer part of a number text in thousands, in place: "1234567" -> "1,234,567",
// "-1234.5" -> "-1,234.5". A text whose integer part (without the sign) is shorter than 4 or
// longer than 128 bytes is left as it is. The fraction part, from the decimal separator on,
// is kept unchanged.
void FormatThousands(std::string& text, const NumberSymbols& symbols);

// Turns a number of seconds into "minutes:seconds", neither padded ("185" -> "3:5"), in
// place. A text with the decimal separator is read as a decimal number and truncated toward
// zero. A value of 0 leaves the text unchanged; a negative value keeps its sign in front
// ("-61" -> "-1:1").
void FormatDuration(std::string& text, std::string_view decimalSeparator);

}  // namespace brisquel::controls

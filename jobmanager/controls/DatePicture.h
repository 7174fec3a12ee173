#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brisquel::controls {

// Converts a date or time picture of the Windows vocabulary (dd/MM/yyyy, h:mm:ss tt) into a
// format of the strftime vocabulary that FormatDateText understands: maximal runs of the
// separators " -/,.:" are copied, every other run that is a picture token (M MM MMM MMMM d
// dd dddd yy yyyy H HH h hh mm ss tt) becomes its conversion, anything else (ddd, m, s, t,
// quoted text) is copied unchanged. Pure.
std::string ConvertPicture(std::string_view picture);

// A broken-down local date and time.
struct DateParts {
    int year = 1970;
    int month = 1;      // 1..12
    int day = 1;        // 1..31
    int dayOfWeek = 4;  // 1 Monday .. 7 Sunday
    int hour = 0;       // 0..23
    int minute = 0;
    int second = 0;
};

// The locale's names that a format may ask for.
struct DateNames {
    std::array<std::string, 12> months;
    std::array<std::string, 12> shortMonths;
    std::array<std::string, 7> days;  // Monday first
    std::string am = "AM";
    std::string pm = "PM";
};

// Formats with the subset of strftime that ConvertPicture produces: %d %m %y %Y %H %I %M %S
// %b %B %A %p %%, and the "#" flag that drops leading zeros (%#d, %#m, %#H, %#I). Any other
// "%" sequence and all other text are copied as they stand. Our own formatter, so the result
// does not depend on the C library's locale data. Pure.
std::string FormatDateText(std::string_view format, const DateParts& parts, const DateNames& names);

}  // namespace brisquel::controls

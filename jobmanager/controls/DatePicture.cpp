/*
 * Formats dates in two steps. ConvertPicture turns a picture such as "dd.MM.yyyy" into the percent
 * format "%d.%m.%Y", and FormatDateText fills that format from the date's parts. Month, day and
 * am/pm names come from the caller, so no locale is consulted here. A '#' after the percent sign
 * drops the leading zero.
 */
#include "jobmanager/controls/DatePicture.h"

#include <cstdio>
#include <utility>

namespace brisquel::controls {
namespace {

// Pictures are split only at these characters: "ddMMyyyy" is a single run, matches no token and is
// copied as it stands.
constexpr std::string_view kSeparators = " -/,.:";

// Case matters: "MM" is the month and "mm" the minute.
constexpr std::pair<std::string_view, std::string_view> kTokens[] = {
    {"M", "%#m"},   {"MM", "%m"}, {"MMM", "%b"},  {"MMMM", "%B"}, {"d", "%#d"}, {"dd", "%d"},
    {"dddd", "%A"}, {"yy", "%y"}, {"yyyy", "%Y"}, {"H", "%#H"},   {"HH", "%H"}, {"h", "%#I"},
    {"hh", "%I"},   {"mm", "%M"}, {"ss", "%S"},   {"tt", "%p"},
};

bool IsSeparator(char c) {
    return kSeparators.find(c) != std::string_view::npos;
}

std::string Number(int value, bool pad) {
    // Sixteen bytes hold any 32-bit int, which needs at most 11 characters and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, pad ? "%02d" : "%d", value);
    return buffer;
}

// An index outside 1 to N, such as month 0 or 13, gives an empty text. The empty string is static
// because a reference to it is returned.
template <std::size_t N>
const std::string& Pick(const std::array<std::string, N>& names, int oneBased) {
    static const std::string none;
    if (oneBased < 1 || oneBased > static_cast<int>(N)) return none;
    return names[static_cast<std::size_t>(oneBased - 1)];
}

}  // namespace

std::string ConvertPicture(std::string_view picture) {
    std::string format;
    std::size_t i = 0;
    // Each pass takes one run of separators or of other characters. "d/MM yyyy" splits into "d",
    // "/", "MM", " " and "yyyy" and becomes "%#d/%m %Y".
    while (i < picture.size()) {
        const bool separators = IsSeparator(picture[i]);
        std::size_t end = i;
        while (end < picture.size() && IsSeparator(picture[end]) == separators) ++end;
        const std::string_view run = picture.substr(i, end - i);
        std::string_view converted = run;
        if (!separators)
            for (const auto& [token, replacement] : kTokens)
                if (run == token) converted = replacement;
        format += converted;
        i = end;
    }
    return format;
}

std::string FormatDateText(std::string_view format, const DateParts& parts, const DateNames& names) {
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A percent sign at the very end has no conversion and is copied.
        if (format[i] != '%' || i + 1 >= format.size()) {
            text.push_back(format[i]);
            continue;
        }
        std::size_t next = i + 1;
        const bool noPad = format[next] == '#';
        if (noPad) ++next;
        // A format ending in "%#" keeps both characters.
        if (next >= format.size()) {
            text.append(format.substr(i));
            break;
        }
        // Hours 0 and 12 both give 12, and 13 gives 1.
        const int hour12 = parts.hour % 12 == 0 ? 12 : parts.hour % 12;
        switch (format[next]) {
            case 'd':
                text += Number(parts.day, !noPad);
                break;
            case 'm':
                text += Number(parts.month, !noPad);
                break;
            case 'y':
                // Adding 100 keeps the result within 0 to 99 for negative years too: 2005 gives 5,
                // shown as "05", and -1 gives 99.
                text += Number(((parts.year % 100) + 100) % 100, !noPad);
                break;
            case 'Y':
                text += Number(parts.year, false);
                break;
            case 'H':
                text += Number(parts.hour, !noPad);
                break;
            case 'I':
                text += Number(hour12, !noPad);
                break;
            case 'M':
                text += Number(parts.minute, !noPad);
                break;
            case 'S':
                text += Number(parts.second, !noPad);
                break;
            case 'b':
                text += Pick(names.shortMonths, parts.month);
                break;
            case 'B':
                text += Pick(names.months, parts.month);
                break;
            case 'A':
                // Days count from 1, so 1 picks the first name in the array.
                text += Pick(names.days, parts.dayOfWeek);
                break;
            case 'p':
                text += parts.hour < 12 ? names.am : names.pm;
                break;
            case '%':
                text += '%';
                break;
            default:
                // An unknown conversion is copied whole, with its percent sign and any '#'.
                text.append(format.substr(i, next + 1 - i));
                break;
        }
        // Stops on the conversion character; the loop's own increment then steps past it.
        i = next;
    }
    return text;
}

}  // namespace brisquel::controls

/*
 * Replaces field labels in a text with current values: dates, times, disc and serial numbers, or
 * elements of a data file. SubstituteDataFields() walks the list and asks DataFieldValue() for
 * each occurrence, which goes to ReadDataFileValue() for data-file fields. Producing a value
 * changes no field; counters move only in AdvanceDataFields(), so the same text can be produced
 * repeatedly before the list is advanced. The clock, message handler and folder come in through
 * the context.
 */
#include "designer/document/DataField.h"

#include <cstdio>
#include <set>

#include "common/UserFile.h"
#include "designer/document/TextFileRead.h"
#include "platform/archive/TextCodec.h"

namespace brisquel::designer {
namespace {

std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

std::string TimeText(const DATAFIELD& field, const std::tm& t) {
    const unsigned h = static_cast<unsigned>(t.tm_hour), m = static_cast<unsigned>(t.tm_min),
                   s = static_cast<unsigned>(t.tm_sec);
    if (field.hours24) return field.seconds ? Format("%u:%2.2u:%2.2u", h, m, s) : Format("%u:%2.2u", h, m);
    // Hours 0 and 12 both show as 12, and 13 shows as 1; the suffix tells midnight (AM) from noon
    // (PM).
    const unsigned h12 = (h == 0 || h == 12) ? 12 : (h > 12 ? h - 12 : h);
    const char* suffix = h < 12 ? " AM" : " PM";
    return (field.seconds ? Format("%u:%2.2u:%2.2u", h12, m, s) : Format("%u:%2.2u", h12, m)) + suffix;
}

}  // namespace

// One list for the whole process, handed out by reference, so a change made by one caller is seen
// by the others.
DataFieldList& TheDataFieldList() {
    static DataFieldList list;
    return list;
}

DataFieldContext SystemDataFieldContext() {
    return DataFieldContext{[] {
                                std::time_t now = std::time(nullptr);
                                std::tm local{};
                                // Fills the caller's own struct, not the static buffer that
                                // localtime shares between threads.
                                localtime_r(&now, &local);
                                return local;
                            },
                            nullptr,
                            {}};
}

// Takes the lowest free number: with labels 1 and 3 in use the new one gets 2. The field is not
// added to the list, so a second call before the caller adds it returns the same label.
DATAFIELD NewDataField(const DataFieldList& list) {
    std::set<std::string> used;
    for (const auto& field : list) used.insert(field.label);
    unsigned n = 1;
    while (used.count(Format("/*TAG%u*/", n))) ++n;
    DATAFIELD field;
    field.label = Format("/*TAG%u*/", n);
    return field;
}

// The index must be below list.size(); it is not checked.
std::string DataFieldValue(const DataFieldList& list, std::size_t index, const DataFieldContext& context) {
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    const DATAFIELD& field = list[index];
    // Relies on the order of the kinds: a kind that needs the clock must lie between DFT_YEAR and
    // DFT_TIME.
    const bool needsTime = field.kind >= DFT_YEAR && field.kind <= DFT_TIME;
    const std::tm t = needsTime && context.localTime ? context.localTime() : std::tm{};
    switch (field.kind) {
        case DFT_YEAR: {
            const unsigned year = static_cast<unsigned>(t.tm_year + 1900);
            // Two digits at least, so 2005 gives "05".
            return field.twoDigitYear ? Format("%2.2u", year - 2000) : Format("%u", year);
        }
        case DFT_MONTH:
            if (t.tm_mon < 0 || t.tm_mon > 11) return {};
            return field.monthNames ? kMonths[t.tm_mon] : Format("%u", static_cast<unsigned>(t.tm_mon + 1));
        case DFT_DAY:
            if (field.dayNames) return (t.tm_wday >= 0 && t.tm_wday <= 6) ? kDays[t.tm_wday] : "";
            return Format("%u", static_cast<unsigned>(t.tm_mday));
        case DFT_TIME:
            return TimeText(field, t);
        case DFT_DISC:
            return Format("%u of %u", field.discNumber, field.discCount);
        case DFT_SERIAL:
            return std::to_string(field.serial);
        case DFT_DATAFILE:
            return ReadDataFileValue(list, index, context);
        default:
            return {};
    }
}

std::string SubstituteDataFields(const DataFieldList& list, std::string text,
                                 const DataFieldContext& context) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& label = list[i].label;
        // An empty label would be found at every position and the inner loop would never end.
        if (label.empty()) continue;
        std::size_t q = text.find(label, 0);
        while (q != std::string::npos) {
            text.erase(q, label.size());
            // Worked out anew for each occurrence, so a data file is read again every time its
            // label appears.
            const std::string value = DataFieldValue(list, i, context);
            text.insert(q, value);
            // Searching resumes behind the inserted value, so a value that contains its own label
            // is not expanded again. Labels of later fields inside it are still replaced, because
            // each field searches the whole text.
            q = text.find(label, q + value.size());
        }
    }
    return text;
}

std::string ReadDataFileValue(const DataFieldList& list, std::size_t index, const DataFieldContext& context) {
    const DATAFIELD& field = list[index];
    CTextFileRead file(ResolveUserPath(field.dataFile, context.folder));
    if (!file.IsOpen()) {
        if (context.showMessage)
            context.showMessage("Invalid DataField Filename specififed in tag " + field.label + ".");
        return {};
    }
    std::u16string wide;
    file.Read(wide, u"\r\n");
    const std::string text = archive::Utf16ToUtf8(wide);
    // Only the chosen delimiter splits the text, so with commas or semicolons a line break stays
    // part of an element.
    const std::string delimiter = field.delimiter == DelimitComma       ? ","
                                  : field.delimiter == DelimitSemicolon ? ";"
                                                                        : "\r\n";
    std::size_t start = 0;
    // Counts elements from 0. In "a,b,c" with index 1, element 0 ends at position 1, the next
    // starts at 2 and ends at 3, giving "b". Index 3 runs past the last delimiter and gives an
    // empty string.
    for (std::uint32_t element = 0;; ++element) {
        const std::size_t end = text.find(delimiter, start);
        if (element == field.dataFileIndex)
            return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) return {};
        start = end + delimiter.size();
    }
}

// Moves each counting field one step on; date and time fields are left alone.
bool AdvanceDataFields(DataFieldList& list) {
    bool changed = false;
    for (auto& field : list) {
        switch (field.kind) {
            case DFT_DISC:
                // Wraps to the first disc: 3 of 3 becomes 4, which exceeds 3, so it returns to 1.
                // The list counts as changed even for 1 of 1, where the number stays the same.
                if (++field.discNumber > field.discCount) field.discNumber = 1;
                changed = true;
                break;
            case DFT_SERIAL:
                field.serial += field.serialStep;
                changed = true;
                break;
            case DFT_DATAFILE:
                field.dataFileIndex += static_cast<std::uint32_t>(field.dataFileStep);
                changed = true;
                break;
            default:
                break;
        }
    }
    return changed;
}

}  // namespace brisquel::designer

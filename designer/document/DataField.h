#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brisquel::designer {

enum DataFieldKind : int {
    DFT_NONE = -1,
    DFT_YEAR = 0,
    DFT_MONTH = 1,
    DFT_DAY = 2,
    DFT_TIME = 3,
    DFT_DISC = 4,
    DFT_SERIAL = 5,
    DFT_DATAFILE = 6,
};

enum DataFileDelimiter : int { DelimitLine = 0, DelimitComma = 1, DelimitSemicolon = 2 };

// A named placeholder in a text object's text, replaced by its current value whenever the
// text is laid out. Texts are UTF-8.
struct DATAFIELD {
    std::string label;
    int kind = DFT_NONE;
    std::uint32_t discNumber = 1;
    std::uint32_t discCount = 1;
    std::string dataFile;
    int delimiter = DelimitLine;
    std::uint64_t serial = 0;
    std::uint32_t serialStep = 1;
    std::uint32_t dataFileIndex = 0;
    std::int32_t dataFileStep = 1;
    bool twoDigitYear = false;
    bool monthNames = false;
    bool dayNames = false;
    bool hours24 = false;
    bool seconds = false;

    bool operator==(const DATAFIELD&) const = default;
};

// The fields of the open label, in creation order (substitution follows this order).
using DataFieldList = std::vector<DATAFIELD>;

// What the data fields need from outside: the local time (read anew for every value) and a
// place to tell the user about a data file that cannot be opened.
struct DataFieldContext {
    std::function<std::tm()> localTime;
    std::function<void(const std::string& message)> showMessage;
    // The label's folder: a relative data-file name is taken from there.
    std::filesystem::path folder{};
};

// The process-wide list of the open label, and the real clock with no message sink.
DataFieldList& TheDataFieldList();
DataFieldContext SystemDataFieldContext();

// A new field with the label "/*TAG<n>*/", n the smallest number no field of the list uses.
DATAFIELD NewDataField(const DataFieldList& list);

// The value text of one field at the given local time.
std::string DataFieldValue(const DataFieldList& list, std::size_t index, const DataFieldContext& context);

// A copy of text with every field's label replaced by its value, fields in list order.
std::string SubstituteDataFields(const DataFieldList& list, std::string text,
                                 const DataFieldContext& context);

// The element of a data-file field's file that its index selects; empty when there is none.
std::string ReadDataFileValue(const DataFieldList& list, std::size_t index, const DataFieldContext& context);

// Steps the numbering fields after a printed label page. True when any field changed (the
// document is then modified).
bool AdvanceDataFields(DataFieldList& list);

}  // namespace brisquel::designer

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace brisquel::controls {

// The sort record handed to the compare function.
struct CUIODListCtrlSortInfo {
    bool ascending = true;
    int column = 0;
    int columnType = 0;
};

// One cell as the compare sees it: its text, and for cells set from a date-time value the
// value itself (milliseconds since the epoch), so dates sort by what they are, not by how
// the locale spells them.
struct SortCell {
    std::string_view text;
    std::optional<std::int64_t> timeMs;
};

// Text order: negative, zero or positive (the sign is what counts).
using TextCompare = std::function<int(std::string_view, std::string_view)>;
// Reads a date-time text of the user's locale; nullopt when it is not one.
using TimeParse = std::function<std::optional<std::int64_t>(std::string_view)>;

// Compares two cells by the column type: 1 and 2 as integers (2 keeps only digits and
// signs first), 5 and 6 as decimal numbers (6 keeps only digits, signs and "."), 9 as dates
// and times (the stored value, else the text parsed; empty or unreadable counts as 0), all
// other types as text. Returns -1, 0 or 1, negated when not ascending. Numbers never
// overflow: very large values compare by their order, not by a wrapped difference.
int CompareCells(const SortCell& a, const SortCell& b, const CUIODListCtrlSortInfo& info,
                 const TextCompare& textCompare, const TimeParse& timeParse);

}  // namespace brisquel::controls

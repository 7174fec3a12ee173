/*
 * Orders two list cells by reading their texts as the column type demands, then applies the sort
 * direction to the three-way result.
 */
#include "jobmanager/controls/CellCompare.h"

#include "jobmanager/controls/NumberParsing.h"

namespace brisquel::controls {
namespace {

template <typename T>
int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The stored value wins over the text. A cell without a readable date counts as 0, the epoch, so
// it sorts after a date in 1960 and before one in 2020.
std::int64_t TimeOf(const SortCell& cell, const TimeParse& timeParse) {
    if (cell.timeMs) return *cell.timeMs;
    if (cell.text.empty() || !timeParse) return 0;
    return timeParse(cell.text).value_or(0);
}

// Folding to -1, 0 or 1 keeps the later negation from overflowing, as it would for the smallest
// int.
int Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

}  // namespace

int CompareCells(const SortCell& a, const SortCell& b, const CUIODListCtrlSortInfo& info,
                 const TextCompare& textCompare, const TimeParse& timeParse) {
    int result = 0;
    switch (info.columnType) {
        case 1:
            result = Order(ReadLeadingInteger(a.text), ReadLeadingInteger(b.text));
            break;
        case 2:
            // Filtering first lets "1,234" be read as 1234.
            result = Order(ReadLeadingInteger(KeepOnly(a.text, "0123456789+-")),
                           ReadLeadingInteger(KeepOnly(b.text, "0123456789+-")));
            break;
        case 5:
            result = Order(ReadLeadingDecimal(a.text), ReadLeadingDecimal(b.text));
            break;
        case 6:
            result = Order(ReadLeadingDecimal(KeepOnly(a.text, "0123456789+-.")),
                           ReadLeadingDecimal(KeepOnly(b.text, "0123456789+-.")));
            break;
        case 9:
            result = Order(TimeOf(a, timeParse), TimeOf(b, timeParse));
            break;
        default:
            // Without a comparer the texts are ordered by their bytes.
            result = textCompare ? Sign(textCompare(a.text, b.text)) : Order(a.text, b.text);
            break;
    }
    return info.ascending ? result : -result;
}

}  // namespace brisquel::controls

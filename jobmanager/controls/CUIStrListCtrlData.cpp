/*
 * Keeps a text and an optional time per column in two vectors of equal length, with cell indexes
 * checked before use.
 */
#include "jobmanager/controls/CUIStrListCtrlData.h"

#include <stdexcept>

namespace brisquel::controls {
namespace {

std::size_t Checked(int cell, std::size_t size) {
    if (cell < 0 || static_cast<std::size_t>(cell) >= size)
        throw std::out_of_range("text cell " + std::to_string(cell) + " outside a row of " +
                                std::to_string(size));
    return static_cast<std::size_t>(cell);
}

}  // namespace

// The base is built first, so ColumnCount() can size both vectors alike.
CUIStrListCtrlData::CUIStrListCtrlData(int columns)
    : CUIListCtrlData(columns),
      texts_(static_cast<std::size_t>(ColumnCount())),
      times_(static_cast<std::size_t>(ColumnCount())) {}

const std::string& CUIStrListCtrlData::GetText(int cell) const {
    return texts_[Checked(cell, texts_.size())];
}

int CUIStrListCtrlData::SetText(int cell, std::string_view text) {
    // A negative cell is ignored here, while one past the end throws.
    if (cell < 0) return 0;
    std::string& slot = texts_[Checked(cell, texts_.size())];
    const int held = slot.empty() ? 0 : 1;
    slot = text;
    // New text drops the old time, so for a date cell SetTime has to follow SetText.
    times_[static_cast<std::size_t>(cell)].reset();
    return held;
}

std::optional<std::int64_t> CUIStrListCtrlData::GetTime(int cell) const {
    return times_[Checked(cell, times_.size())];
}

void CUIStrListCtrlData::SetTime(int cell, std::optional<std::int64_t> timeMs) {
    times_[Checked(cell, times_.size())] = timeMs;
}

}  // namespace brisquel::controls

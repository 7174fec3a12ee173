#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobmanager/controls/CUIListCtrlData.h"

namespace brisquel::controls {

// A row record that also holds the cell texts and a note (a second text line drawn under
// the row). Cells set from a date-time also keep the value itself, so that a date column
// sorts by time whatever the locale's text looks like.
class CUIStrListCtrlData : public CUIListCtrlData {
public:
    explicit CUIStrListCtrlData(int columns);

    // Throws std::out_of_range for a cell outside the n texts.
    const std::string& GetText(int cell) const;
    // Stores the text; 1 when the cell held text before, else 0 (and 0 for a negative cell).
    int SetText(int cell, std::string_view text);

    std::optional<std::int64_t> GetTime(int cell) const;
    void SetTime(int cell, std::optional<std::int64_t> timeMs);

    const std::string& Note() const { return note_; }
    void SetNote(std::string_view note) { note_ = note; }

private:
    std::vector<std::string> texts_;
    std::vector<std::optional<std::int64_t>> times_;
    std::string note_;
};

}  // namespace brisquel::controls

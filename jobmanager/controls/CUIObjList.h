#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "jobmanager/controls/CUIListCtrlData.h"

namespace brisquel::controls {

// Owns the row records of one list. Removing a record deletes it together with the user
// data object that the record owns (and only that). GUI thread only.
class CUIObjList {
public:
    CUIListCtrlData* AddTail(std::unique_ptr<CUIListCtrlData> record);
    // Deletes the record; false when the list does not hold it.
    bool Remove(const CUIListCtrlData* record);
    void RemoveAll() { records_.clear(); }
    std::size_t GetCount() const { return records_.size(); }

private:
    std::vector<std::unique_ptr<CUIListCtrlData>> records_;
};

}  // namespace brisquel::controls

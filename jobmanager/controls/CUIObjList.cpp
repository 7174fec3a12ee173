/*
 * Keeps records in insertion order behind owning pointers, so a pointer from AddTail stays valid
 * until that record is removed.
 */
#include "jobmanager/controls/CUIObjList.h"

#include <algorithm>

namespace brisquel::controls {

CUIListCtrlData* CUIObjList::AddTail(std::unique_ptr<CUIListCtrlData> record) {
    records_.push_back(std::move(record));
    return records_.back().get();
}

bool CUIObjList::Remove(const CUIListCtrlData* record) {
    // Matches by address, so equal contents do not count.
    const auto found = std::find_if(records_.begin(), records_.end(),
                                    [record](const auto& owned) { return owned.get() == record; });
    if (found == records_.end()) return false;
    records_.erase(found);
    return true;
}

}  // namespace brisquel::controls

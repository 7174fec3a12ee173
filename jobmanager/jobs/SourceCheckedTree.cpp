/*
 * Passes each entry to the wrapped library first and then holds its file against the record.
 */
#include "jobmanager/jobs/SourceCheckedTree.h"

namespace brisquel::jobmanager {

bool SourceCheckedTree::TreeAdd(std::int32_t device, std::int32_t burner, const char* sourcePath,
                                const char* name, std::uintptr_t parent, std::uintptr_t* newNode) {
    if (!library_.TreeAdd(device, burner, sourcePath, name, parent, newNode)) return false;
    // A null path means a folder, which has no file to compare.
    if (sourcePath == nullptr) return true;
    refusal_ = sources_.Change(sourcePath);
    return refusal_.empty();
}

}  // namespace brisquel::jobmanager

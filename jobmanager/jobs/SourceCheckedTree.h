#pragma once

#include <string>

#include "jobmanager/jobs/BurnerTreeFunctions.h"
#include "jobmanager/projects/SourcesAtGo.h"

namespace brisquel::jobmanager {

// A disc's data tree whose every file is held against the job's files at GO: each file the
// library takes is looked at again just after, and one that differs from its record is
// refused (the tree is not built; Refusal() names the file and the change). The look comes
// after the library's own: the library compares each later read of the file with what its
// add found, so a file that is still as GO found it was so when the library took it.
class SourceCheckedTree final : public BurnerTreeFunctions {
public:
    SourceCheckedTree(BurnerTreeFunctions& library, const SourcesAtGo& sources)
        : library_(library), sources_(sources) {}

    bool TreeAdd(std::int32_t device, std::int32_t burner, const char* sourcePath, const char* name,
                 std::uintptr_t parent, std::uintptr_t* newNode) override;

    // The first file found changed; empty when none was.
    const std::string& Refusal() const { return refusal_; }

private:
    BurnerTreeFunctions& library_;
    const SourcesAtGo& sources_;
    std::string refusal_;
};

}  // namespace brisquel::jobmanager

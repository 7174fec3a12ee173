#pragma once

#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/jobs/BurnerTreeFunctions.h"

// The burner's data-tree functions as the bound library offers them: what the disc-event
// callback hands to TreeReadChildren when the library asks for a burn's data tree.
class DllTreeFunctions final : public brisquel::jobmanager::BurnerTreeFunctions {
public:
    explicit DllTreeFunctions(const CRondelineDLL& dll) : dll_(dll) {}

    // The library answers non-zero for an entry it took.
    bool TreeAdd(std::int32_t device, std::int32_t burner, const char* sourcePath, const char* name,
                 std::uintptr_t parent, std::uintptr_t* newNode) override {
        return dll_.dllTreeAdd != nullptr &&
               dll_.dllTreeAdd(device, burner, sourcePath, name, parent, newNode) != 0;
    }

private:
    const CRondelineDLL& dll_;
};

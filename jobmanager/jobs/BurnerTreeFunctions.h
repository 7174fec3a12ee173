#pragma once

#include <cstdint>

namespace brisquel::jobmanager {

// The device library's data-tree function that a burn's data tree is built with, as the
// binder offers it (it forwards to the library's export of the same name). Called on the
// library's disc-event thread, from inside the disc callback.
class BurnerTreeFunctions {
public:
    virtual ~BurnerTreeFunctions() = default;

    // Adds a folder (`sourcePath` null) or a file below `parent` (0: the root) of the
    // burner's data tree. For a folder, `newNode` receives the new node's handle; for a file
    // it is null. Texts are NUL-terminated UTF-8. False when the library refused the entry.
    virtual bool TreeAdd(std::int32_t device, std::int32_t burner, const char* sourcePath, const char* name,
                         std::uintptr_t parent, std::uintptr_t* newNode) = 0;
};

}  // namespace brisquel::jobmanager

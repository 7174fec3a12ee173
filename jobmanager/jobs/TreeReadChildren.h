#pragma once

#include "jobmanager/jobs/BurnerTreeFunctions.h"
#include "jobmanager/projects/LineReader.h"

#include <cstdint>

namespace brisquel::jobmanager {

// Builds a burner's data tree from the entries of a project's data tree section: reads
// from the reader's position (the caller has read "ROOT" and the disc name) up to the END
// or ENDFOLDER that closes the level of `parent`, and adds every folder and file to the
// burner through `functions`. True when the level was closed; false at the end of the text,
// on an unknown keyword, or when the library refuses an entry. Nesting depth is limited by
// memory only, not by the stack.
bool TreeReadChildren(BurnerTreeFunctions& functions, std::int32_t device, std::int32_t burner,
                      LineReader& reader, std::uintptr_t parent);

}  // namespace brisquel::jobmanager

// The user-dirs.dirs file belongs to the desktop session, not to us: any text must give a
// folder or nothing, and never one outside the two accepted forms.
#include "common/Paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto folder = brisquel::paths::UserDirFromText(text, "XDG_DOCUMENTS_DIR", "/home/user");
    if (folder && !folder->is_absolute()) std::abort();
    return 0;
}

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brisquel {

// Replaces the file at `path` with `bytes` so that readers see either the old file or the
// whole new one: the bytes go to a temporary file in the same folder, which is flushed to
// the disk (fsync) and renamed over the old file. The old file is never opened for writing.
// A new file gets the permissions a plain create would give; a replaced file keeps its
// permissions (and its owner, when the caller may set it). When `path` is a symbolic link,
// the file it points to is replaced and the link stays.
// Returns false with a reason in `error` (when given) and leaves no temporary file behind.
bool SaveFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                        std::string* error = nullptr);

}  // namespace brisquel

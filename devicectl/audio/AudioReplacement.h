#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace brisquel::audio {

// One rename of a file; with `noReplace` it fails when `to` exists. Sets errno on failure.
using RenameStep =
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to, bool noReplace)>;

// rename(2), or renameat2 with RENAME_NOREPLACE (link and unlink where the file system lacks
// the flag).
bool SystemRename(const std::filesystem::path& from, const std::filesystem::path& to, bool noReplace);

// Puts a finished conversion in place: renames `source` to `backup` (never over an existing
// file), then `converted` to the source's name. When the second rename fails the first is
// undone, so the source is found under its own name again. False with the reason in `error`;
// `converted` is then left where it was for the caller to remove.
bool ReplaceWithConverted(const std::filesystem::path& source, const std::filesystem::path& converted,
                          const std::filesystem::path& backup, std::string* error,
                          const RenameStep& rename = SystemRename);

}  // namespace brisquel::audio

#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace brisquel {

// Whole-file reads are for the suite's own small files; anything larger is not one of them.
inline constexpr std::size_t kMaxReadFileBytes = std::size_t{256} << 20;

// Reads the whole file into `bytes`, opened as OpenUserFile (common/UserFile.h) opens it.
// False with a reason in `error` (when given) when the file cannot be opened or read, is not
// a regular file, or is (or grows while read) larger than `maxBytes`.
bool ReadFileBytes(const std::filesystem::path& path, std::string* bytes, std::string* error = nullptr,
                   std::size_t maxBytes = kMaxReadFileBytes);

}  // namespace brisquel

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace brisquel::test {

// A data job of one file, WORK/payload.bin (3,000,000 random bytes), at the disc's root: writes
// the file (its path in `source`) and the project WORK/payload.vkd, and gives mkqueue's
// arguments for it.
std::vector<std::string> PayloadDataJob(const std::filesystem::path& work, std::filesystem::path& source);

}  // namespace brisquel::test

#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace brisquel::jobmanager {

enum class DumpResult { kOk, kUnknownType, kCannotRead, kMalformed };

// Prints a job (.vkj), queue (.vkq), audio (.vka), data (.vkd) or mixed (.vkm) project file
// as text, chosen by the extension in any case. A damaged file is printed up to the fault,
// followed by a line saying what is wrong. `error` gets the reason for kUnknownType and
// kCannotRead.
DumpResult DumpFile(const std::filesystem::path& path, std::ostream& out, std::string* error);

}  // namespace brisquel::jobmanager

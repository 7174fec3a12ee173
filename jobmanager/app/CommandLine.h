#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace brisquel::jobmanager {

// The command line of this start as one text, as the program loads it or hands it to the
// running instance: the first argument (the desktop passes one file), made absolute against
// `workingFolder` so that the other instance finds it; empty without arguments.
std::string CommandLineText(std::span<const char* const> arguments,
                            const std::filesystem::path& workingFolder);

}  // namespace brisquel::jobmanager

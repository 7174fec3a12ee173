/*
 * Picks the first file passed at the start and returns its full path, joining a relative one to
 * the given working folder.
 */
#include "jobmanager/app/CommandLine.h"

namespace brisquel::jobmanager {
std::string CommandLineText(std::span<const char* const> arguments,
                            const std::filesystem::path& workingFolder) {
    if (arguments.size() < 2 || arguments[1] == nullptr || arguments[1][0] == '\0') return {};
    const std::filesystem::path file(arguments[1]);
    if (file.is_absolute()) return file.string();
    return (workingFolder / file).string();
}

}  // namespace brisquel::jobmanager

#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace brisquel::jobmanager {

enum class JobFileKind { kNone, kJob, kQueue };

// A job or queue file named on a command line.
struct CommandLineFile {
    JobFileKind kind = JobFileKind::kNone;
    std::string path;
};

// The kind of a file by its extension, ".vkj" or ".vkq" in any case.
JobFileKind JobFileKindOf(std::string_view path);

// The file a command line names: trailing blanks and surrounding double quotes removed, the
// path kept as it is (never lower-cased); kNone for any other text, an empty one too.
CommandLineFile ParseCommandLine(std::string_view text);

// The command line of this start as one text, as the program loads it or hands it to the
// running instance: the first argument (the desktop passes one file), made absolute against
// `workingFolder` so that the other instance finds it; empty without arguments.
std::string CommandLineText(std::span<const char* const> arguments,
                            const std::filesystem::path& workingFolder);

}  // namespace brisquel::jobmanager

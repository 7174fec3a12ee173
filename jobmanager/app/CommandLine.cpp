#include "jobmanager/app/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace brisquel::jobmanager {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace

JobFileKind JobFileKindOf(std::string_view path) {
    if (EndsWithNoCase(path, ".vkq")) return JobFileKind::kQueue;
    if (EndsWithNoCase(path, ".vkj")) return JobFileKind::kJob;
    return JobFileKind::kNone;
}

CommandLineFile ParseCommandLine(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    const JobFileKind kind = JobFileKindOf(text);
    if (kind == JobFileKind::kNone) return {};
    return {kind, std::string(text)};
}

std::string CommandLineText(std::span<const char* const> arguments,
                            const std::filesystem::path& workingFolder) {
    if (arguments.size() < 2 || arguments[1] == nullptr || arguments[1][0] == '\0') return {};
    const std::filesystem::path file(arguments[1]);
    if (file.is_absolute()) return file.string();
    return (workingFolder / file).string();
}

}  // namespace brisquel::jobmanager

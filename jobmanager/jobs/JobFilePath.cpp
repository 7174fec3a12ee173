/*
 * Cleans a command-line argument into a path and classifies it by its extension.
 */
#include "jobmanager/jobs/JobFilePath.h"

#include <cctype>

namespace brisquel::jobmanager {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    text = text.substr(text.size() - ending.size());
    for (size_t i = 0; i < ending.size(); ++i) {
        // Only the text is lowered, so the ending must be passed in lower case.
        if (std::tolower(static_cast<unsigned char>(text[i])) != ending[i]) return false;
    }
    return true;
}

}  // namespace

// Trailing blanks go first so that a closing quote behind them is reached: "C:\a.VKQ" in quotes
// plus a space gives C:\a.VKQ and kQueue.
JobFileKind ParseJobFileArgument(std::string_view text, std::string* path) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    path->assign(text);
    if (EndsWithNoCase(text, ".vkq")) return JobFileKind::kQueue;
    if (EndsWithNoCase(text, ".vkj")) return JobFileKind::kJob;
    return JobFileKind::kOther;
}

}  // namespace brisquel::jobmanager

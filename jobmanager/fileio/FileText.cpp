/*
 * Finds and strips line-end characters.
 */
#include "jobmanager/fileio/FileText.h"

namespace brisquel::jobmanager {

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string_view TrimLineEnds(std::string_view text) {
    size_t end = text.find_last_not_of("\r\n");
    // Breaks inside the text stay; a text of nothing but line ends becomes empty.
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

}  // namespace brisquel::jobmanager

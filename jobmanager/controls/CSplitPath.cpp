/*
 * Cuts a path after its last slash and the name before its last dot, so that the parts joined give
 * the path again: "a/b.tar.gz" becomes "a/", "b.tar" and ".gz".
 */
#include "jobmanager/controls/CSplitPath.h"

namespace brisquel::controls {

CSplitPath::CSplitPath(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    directory_ = std::string(path.substr(0, nameStart));
    const std::string_view name = path.substr(nameStart);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        fileName_ = std::string(name);
    } else {
        fileName_ = std::string(name.substr(0, dot));
        extension_ = std::string(name.substr(dot));
    }
}

}  // namespace brisquel::controls

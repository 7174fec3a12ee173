#include "platform/burnkit/DvdVideoFolder.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace brisquel::burnkit {

std::filesystem::path DvdVideoRoot(const std::filesystem::path& given) {
    std::string text = given.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const std::filesystem::path folder = text;
    std::string name = folder.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (name != "VIDEO_TS") return folder;
    const auto parent = std::filesystem::absolute(folder).parent_path();
    return parent.empty() ? std::filesystem::path("/") : parent;
}

}  // namespace brisquel::burnkit

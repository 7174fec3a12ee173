#include "platform/burnkit/DvdVideoFolder.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace brisquel::burnkit {

namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool IsFolder(const std::filesystem::path& path) {
    std::error_code failure;
    return std::filesystem::is_directory(path, failure);
}

// The folder named `name` (in any case) inside `parent`: the exact name first, then any other
// spelling in the order the folder lists them.
std::optional<std::filesystem::path> Child(const std::filesystem::path& parent, const std::string& name) {
    if (IsFolder(parent / name)) return parent / name;
    std::error_code failure;
    std::filesystem::directory_iterator entries(parent, failure);
    if (failure) return std::nullopt;
    for (const auto& entry : entries) {
        if (Upper(entry.path().filename().string()) == name && IsFolder(entry.path())) return entry.path();
    }
    return std::nullopt;
}

}  // namespace

std::optional<DvdVideoFolders> FindDvdVideoFolders(const std::filesystem::path& given) {
    std::string text = given.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const std::filesystem::path folder = std::filesystem::absolute(text);
    DvdVideoFolders found;
    if (Upper(folder.filename().string()) == "VIDEO_TS" && IsFolder(folder)) {
        found.videoTs = folder;
    } else if (auto inside = Child(folder, "VIDEO_TS")) {
        found.videoTs = *inside;
    } else {
        return std::nullopt;
    }
    found.audioTs = Child(found.videoTs.parent_path(), "AUDIO_TS");
    return found;
}

}  // namespace brisquel::burnkit

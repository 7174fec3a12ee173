#include "platform/burnkit/DvdVideoFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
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

DvdVideoStamps StampDvdVideoFiles(const DvdVideoFolders& folders) {
    DvdVideoStamps stamps;
    const auto stamp = [&](const std::filesystem::path& folder) {
        std::error_code failure;
        const auto options = std::filesystem::directory_options::follow_directory_symlink |
                             std::filesystem::directory_options::skip_permission_denied;
        for (std::filesystem::recursive_directory_iterator it(folder, options, failure), end;
             !failure && it != end; it.increment(failure)) {
            struct stat info {};
            if (::stat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
                stamps.emplace_back(it->path(), SourceStamp::Of(info));
        }
    };
    stamp(folders.videoTs);
    if (folders.audioTs) stamp(*folders.audioTs);
    return stamps;
}

std::string DvdVideoChange(const DvdVideoStamps& stamps) {
    for (const auto& [path, taken] : stamps) {
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0)
            return ChangedWhileBurned(std::string("it cannot be opened: ") + std::strerror(errno),
                                      path.string());
        if (const std::string change = SourceChange(taken, now); !change.empty())
            return ChangedWhileBurned(change, path.string());
    }
    return {};
}

}  // namespace brisquel::burnkit

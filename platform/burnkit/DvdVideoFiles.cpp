/*
 * Finds the VIDEO_TS and AUDIO_TS folders of a DVD-video source and lists the files below them,
 * with a reason for each entry that cannot be burned. FindDvdVideoFolders settles the folders
 * first; ListDvdVideoFiles then sends one Walk through them, which descends recursively and fills
 * a single listing. DvdVideoFolderChange makes a fresh listing and holds it against the files its
 * caller took earlier.
 */
#include "platform/burnkit/DvdVideoFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace brisquel::burnkit {

namespace {

namespace fs = std::filesystem;

std::string Upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // the bytes of a non-ASCII name can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool IsFolder(const fs::path& path) {
    // With the error_code overload a missing or unreachable path gives false instead of an
    // exception.
    std::error_code failure;
    return fs::is_directory(path, failure);
}

// The folder named `name` (in any case) inside `parent`: the exact name first, then any other
// spelling in the order the folder lists them.
std::optional<fs::path> Child(const fs::path& parent, const std::string& name) {
    if (IsFolder(parent / name)) return parent / name;
    std::error_code failure;
    fs::directory_iterator entries(parent, failure);
    if (failure) return std::nullopt;
    for (const auto& entry : entries) {
        // Only the entry's side is upper-cased, so `name` has to be passed in upper case. A plain
        // file of that name is passed over.
        if (Upper(entry.path().filename().string()) == name && IsFolder(entry.path())) return entry.path();
    }
    return std::nullopt;
}

// Folder and Entry call each other down the tree. above_ holds the device and inode of the folders
// open on the current path, not of all folders visited: two links side by side to one folder are
// both walked, and only a link back up the path is refused.
class Walk {
public:
    explicit Walk(DvdVideoListing& listing) : listing_(listing) {}

    void Folder(const fs::path& folder, const struct stat& info) {
        above_.emplace_back(info.st_dev, info.st_ino);
        std::vector<fs::path> entries;
        std::error_code failure;
        // The paths are collected before any is entered so that they can be sorted. When reading
        // fails midway, the entries found so far are still walked after the refusal.
        for (fs::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure))
            entries.push_back(it->path());
        if (failure) listing_.refusals.push_back(CannotBeRead(folder.string(), failure.value()));
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) Entry(entry);
        above_.pop_back();
    }

    void Entry(const fs::path& path) {
        struct stat info {};
        // stat follows links, so a link to a folder is entered like the folder itself.
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
            if (std::find(above_.begin(), above_.end(), id) != above_.end())
                listing_.refusals.push_back(path.string() + " leads back to a folder above it");
            else
                Folder(path, info);
            return;
        }
        // Anything else is looked at as every source is; it names what cannot be stat'ed too.
        const SourceLook look = LookAtSource(path.string(), true);
        if (look.Usable())
            listing_.files.push_back({path, look.stamp});
        else
            listing_.refusals.push_back(look.Refusal(path.string()));
    }

private:
    DvdVideoListing& listing_;
    std::vector<std::pair<dev_t, ino_t>> above_;
};

}  // namespace

std::optional<DvdVideoFolders> FindDvdVideoFolders(const fs::path& given) {
    // Trailing slashes go because the filename of "disc/VIDEO_TS/" would be empty. The length test
    // keeps "/" itself.
    std::string text = given.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // A bare relative "VIDEO_TS" has an empty parent path, and the search for AUDIO_TS below needs
    // a real one.
    const fs::path folder = fs::absolute(text);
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

DvdVideoListing ListDvdVideoFiles(const DvdVideoFolders& folders) {
    DvdVideoListing listing;
    Walk walk(listing);
    // Going through Entry rather than Folder stats the folder first, so one that has vanished
    // since it was found becomes a refusal.
    walk.Entry(folders.videoTs);
    if (folders.audioTs) walk.Entry(*folders.audioTs);
    return listing;
}

std::string DvdVideoFolderChange(const DvdVideoFolders& folders,
                                 const std::function<bool(const std::filesystem::path&)>& taken) {
    const DvdVideoListing now = ListDvdVideoFiles(folders);
    if (!now.refusals.empty()) return now.refusals.front();
    for (const DvdVideoFile& file : now.files) {
        if (!taken(file.path))
            return ChangedSinceTheJobStarted("not among the job's files at its start", file.path.string());
    }
    return {};
}

std::string NoVideoTsFolder(const std::string& given) {
    return "There is no VIDEO_TS folder in " + given;
}

}  // namespace brisquel::burnkit

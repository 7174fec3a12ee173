#include "platform/burnkit/DvdVideoFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

namespace brisquel::burnkit {

namespace {

namespace fs = std::filesystem;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool IsFolder(const fs::path& path) {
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
        if (Upper(entry.path().filename().string()) == name && IsFolder(entry.path())) return entry.path();
    }
    return std::nullopt;
}

std::string CannotBeRead(const fs::path& path, const std::string& reason) {
    return path.string() + " cannot be read (" + reason + ")";
}

std::string NotRegular(const fs::path& path) {
    return path.string() + " is not a regular file";
}

class Walk {
public:
    explicit Walk(DvdVideoListing& listing) : listing_(listing) {}

    void Folder(const fs::path& folder, const struct stat& info) {
        above_.emplace_back(info.st_dev, info.st_ino);
        std::vector<fs::path> entries;
        std::error_code failure;
        for (fs::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure))
            entries.push_back(it->path());
        if (failure) listing_.refusals.push_back(CannotBeRead(folder, failure.message()));
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) Entry(entry);
        above_.pop_back();
    }

    void Entry(const fs::path& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            listing_.refusals.push_back(CannotBeRead(path, std::strerror(errno)));
        } else if (S_ISDIR(info.st_mode)) {
            const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
            if (std::find(above_.begin(), above_.end(), id) != above_.end())
                listing_.refusals.push_back(path.string() + " leads back to a folder above it");
            else
                Folder(path, info);
        } else if (!S_ISREG(info.st_mode)) {
            listing_.refusals.push_back(NotRegular(path));
        } else {
            File(path);
        }
    }

private:
    // Opened without blocking: a pipe put in the file's place since it was looked at cannot
    // hang the walk.
    void File(const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            listing_.refusals.push_back(CannotBeRead(path, std::strerror(errno)));
            return;
        }
        DvdVideoFile file{path, {}};
        std::string refusal;
        if (::fstat(fd, &file.info) != 0) {
            refusal = CannotBeRead(path, std::strerror(errno));
        } else if (!S_ISREG(file.info.st_mode)) {
            refusal = NotRegular(path);
        } else if (file.info.st_size > 0) {
            char first = 0;
            ssize_t got = -1;
            do got = ::pread(fd, &first, 1, 0);
            while (got < 0 && errno == EINTR);
            if (got < 0) refusal = CannotBeRead(path, std::strerror(errno));
            if (got == 0) refusal = CannotBeRead(path, "it ends before its size");
        }
        ::close(fd);
        if (refusal.empty())
            listing_.files.push_back(std::move(file));
        else
            listing_.refusals.push_back(std::move(refusal));
    }

    DvdVideoListing& listing_;
    std::vector<std::pair<dev_t, ino_t>> above_;
};

}  // namespace

std::optional<DvdVideoFolders> FindDvdVideoFolders(const fs::path& given) {
    std::string text = given.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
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
    walk.Entry(folders.videoTs);
    if (folders.audioTs) walk.Entry(*folders.audioTs);
    return listing;
}

std::string NoVideoTsFolder(const std::string& given) {
    return "There is no VIDEO_TS folder in " + given;
}

}  // namespace brisquel::burnkit

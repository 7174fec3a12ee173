/*
 * Turns a path into a folder held open plus a name in it, then looks at, opens and checks files
 * through that folder's descriptor. Stat fills the Place that Open, PathOf and StillThere later
 * take, so it comes first. A path whose folder is not held keeps its whole text as the name and
 * goes through AT_FDCWD instead. StillThere answers from one sorted listing per folder where it
 * can. A single spare read buffer passes between users under a mutex.
 */
#include "platform/burnkit/SourceFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

namespace brisquel::burnkit {

SourceFiles::~SourceFiles() {
    for (const auto& folder : folders_) ::close(folder.fd);
}

std::uint32_t SourceFiles::FolderOf(std::string_view folder) {
    if (last_ != kNoFolder && folders_[last_].path == folder) return last_;
    const std::string key(folder);
    if (const auto found = index_.find(key); found != index_.end()) return last_ = found->second;
    if (folders_.size() >= kMaxFolders) return kNoFolder;
    // O_PATH needs no read permission on the folder, but such a descriptor cannot be listed, so
    // ListingOf opens the folder again.
    const int fd = ::open(key.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return kNoFolder;  // the file's own look-up says why
    folders_.push_back({key, fd});
    last_ = static_cast<std::uint32_t>(folders_.size() - 1);
    index_.emplace(key, last_);
    return last_;
}

int SourceFiles::Stat(std::string_view path, Place& place, struct stat& info) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    place.folder = kNoFolder;
    // A path such as "a/b/" or "a/.." has no file name to look up in a folder, so it is kept
    // whole.
    if (!name.empty() && name != "." && name != "..") {
        // "x.iso" gives the folder ".", "/x.iso" gives "/", and "/a/b/x.iso" gives "/a/b".
        place.folder = FolderOf(slash == std::string_view::npos ? std::string_view(".")
                                : slash == 0                    ? std::string_view("/")
                                                                : path.substr(0, slash));
    }
    place.name = place.folder == kNoFolder ? path : name;
    const int folderFd = place.folder == kNoFolder ? AT_FDCWD : folders_[place.folder].fd;
    return ::fstatat(folderFd, place.name.c_str(), &info, 0) == 0 ? 0 : errno;
}

int SourceFiles::Open(const Place& place) const {
    const int folderFd = place.folder == kNoFolder ? AT_FDCWD : folders_[place.folder].fd;
    // Without blocking: a pipe put in the file's place is found by its identity, not waited on.
    return ::openat(folderFd, place.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

std::string SourceFiles::PathOf(const Place& place) const {
    if (place.folder == kNoFolder) return place.name;
    const std::string& folder = folders_[place.folder].path;
    return folder == "/" ? "/" + place.name : folder + "/" + place.name;
}

// A folder that cannot be opened keeps read false, so the next call tries it again. The reference
// returned holds until ForgetListings.
const SourceFiles::Listing& SourceFiles::ListingOf(std::uint32_t folder) {
    Listing& listing = listings_[folder];
    if (listing.read) return listing;
    const int fd = ::openat(folders_[folder].fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the DIR owns fd and closedir closes it; on failure fd is still ours to close.
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return listing;
    }
    // Offsets, not views: names may move its text as it grows, so the views are made only once it
    // is complete.
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // start and length of each
    while (const dirent* entry = ::readdir(dir)) {
        const std::size_t start = listing.names.size();
        listing.names.push_back(static_cast<char>(entry->d_type));
        listing.names.append(entry->d_name);
        spans.emplace_back(start, listing.names.size() - start);
    }
    ::closedir(dir);
    for (const auto& [start, length] : spans)
        listing.sorted.emplace_back(listing.names.data() + start, length);
    // Ordered by name without the type byte, as the binary search in StillThere compares.
    std::sort(listing.sorted.begin(), listing.sorted.end(),
              [](std::string_view a, std::string_view b) { return a.substr(1) < b.substr(1); });
    listing.read = true;
    return listing;
}

int SourceFiles::StillThere(const Place& place) {
    struct stat info {};
    const auto look = [&] {
        const int folderFd = place.folder == kNoFolder ? AT_FDCWD : folders_[place.folder].fd;
        return ::fstatat(folderFd, place.name.c_str(), &info, 0) == 0 ? 0 : errno;
    };
    if (place.folder == kNoFolder) return look();
    const Listing& listing = ListingOf(place.folder);
    if (!listing.read) return look();
    const auto found = std::lower_bound(
        listing.sorted.begin(), listing.sorted.end(), place.name,
        [](std::string_view entry, const std::string& name) { return entry.substr(1) < name; });
    if (found == listing.sorted.end() || found->substr(1) != place.name) return ENOENT;
    const auto type = static_cast<unsigned char>(found->front());
    // A link's target may be gone and an unknown type may be a link, so both are looked at again;
    // other types are settled by the listing.
    return type == DT_LNK || type == DT_UNKNOWN ? look() : 0;
}

ssize_t SourceFiles::Read(int fd, void* buffer, std::size_t bytes) const {
    return reader_ ? reader_(fd, buffer, bytes) : ::read(fd, buffer, bytes);
}

std::unique_ptr<char[]> SourceFiles::TakeBuffer(std::size_t bytes, std::size_t& capacity) {
    {
        std::lock_guard lock(bufferMutex_);
        if (buffer_ && bufferCapacity_ >= bytes) {
            // With the capacity at 0, a second taker before the buffer comes back allocates its
            // own.
            capacity = std::exchange(bufferCapacity_, 0);
            return std::move(buffer_);
        }
    }
    capacity = bytes;
    // The result is null when out of memory, though capacity is already set to bytes.
    return std::unique_ptr<char[]>(new (std::nothrow) char[bytes]);
}

void SourceFiles::GiveBuffer(std::unique_ptr<char[]> buffer, std::size_t capacity) {
    std::lock_guard lock(bufferMutex_);
    // The larger buffer is kept: one of 64 KiB given back while 1 MiB is held is freed on return.
    if (buffer && capacity >= bufferCapacity_) {
        buffer_ = std::move(buffer);
        bufferCapacity_ = capacity;
    }
}

}  // namespace brisquel::burnkit

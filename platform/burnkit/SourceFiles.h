#pragma once

#include <sys/stat.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/burnkit/SourceCheck.h"

namespace brisquel::burnkit {

class JobSources;

// What the files of one tree share. Their folders, each held open (a path descriptor), so
// that a file is looked at and opened by its name in its folder: the kernel walks the
// folder's path once, not once for every file in it. Files are usually added folder by
// folder, so the last folder is found without a look-up. Up to kMaxFolders folders are held;
// files in further folders are reached by their whole path. And one read buffer, which the
// image library's streams pass on, as it reads its files one after another. And the first file
// found changed while the image was read (SourceCheck.h).
//
// Stat and StillThere belong to the thread that builds the tree; Open, PathOf and the buffer
// may be used meanwhile from the image's writer thread (the streams of an image hold the set,
// shared_ptr).
class SourceFiles {
public:
    static constexpr std::size_t kMaxFolders = 256;
    static constexpr std::uint32_t kNoFolder = 0xFFFFFFFF;

    // Where a file is: its folder (kNoFolder: none held) and its name in it (its whole path
    // when there is no folder).
    struct Place {
        std::uint32_t folder = kNoFolder;
        std::string name;
    };

    // Room for every folder is made at once: a folder's entry never moves, so the image's
    // writer thread may open files while more are added.
    SourceFiles() { folders_.reserve(kMaxFolders); }
    ~SourceFiles();
    SourceFiles(const SourceFiles&) = delete;
    SourceFiles& operator=(const SourceFiles&) = delete;

    // stat() of path (links followed) through its folder; 0 or the errno of the failure.
    int Stat(std::string_view path, Place& place, struct stat& info);
    // open() of the file for reading; the descriptor or -1 with errno set.
    int Open(const Place& place) const;
    // The file's path as it was given (give or take a doubled '/').
    std::string PathOf(const Place& place) const;
    // Whether the file is still there (0) or the errno of why not: its name is looked up in a
    // listing of its folder, read once for all its files (a link is looked at again, its target
    // may be gone). ForgetListings drops the listings read.
    int StillThere(const Place& place);
    void ForgetListings() { listings_.clear(); }

    // A read buffer of at least `bytes`: the set's own when it is free and large enough, else
    // a new one; capacity gets its size. Give it back with GiveBuffer.
    std::unique_ptr<char[]> TakeBuffer(std::size_t bytes, std::size_t& capacity);
    void GiveBuffer(std::unique_ptr<char[]> buffer, std::size_t capacity);

    // What reads the files' bytes: read(2), unless a test put a reader of its own in its place
    // (before the image is read).
    using Reader = std::function<ssize_t(int fd, void* buffer, std::size_t bytes)>;
    void SetReader(Reader reader) { reader_ = std::move(reader); }
    ssize_t Read(int fd, void* buffer, std::size_t bytes) const;
    const std::shared_ptr<SourceFault>& Fault() const { return fault_; }
    // The run's record of its sources, which the files' bytes are held to as they are read
    // (none: they are checked by their stamps alone). Set before the image is read.
    void HoldBytesTo(std::shared_ptr<JobSources> record) { record_ = std::move(record); }
    JobSources* Record() const { return record_.get(); }

private:
    std::uint32_t FolderOf(std::string_view folder);

    struct Folder {
        std::string path;
        int fd = -1;
    };
    // A folder's names, sorted, each with its type byte in front.
    struct Listing {
        bool read = false;  // false: the folder cannot be listed
        std::string names;  // one after another
        std::vector<std::string_view> sorted;
    };
    const Listing& ListingOf(std::uint32_t folder);
    std::vector<Folder> folders_;
    std::unordered_map<std::string, std::uint32_t> index_;
    std::uint32_t last_ = kNoFolder;
    std::unordered_map<std::uint32_t, Listing> listings_;
    std::mutex bufferMutex_;
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferCapacity_ = 0;
    Reader reader_;
    std::shared_ptr<SourceFault> fault_ = std::make_shared<SourceFault>();
    std::shared_ptr<JobSources> record_;
};

}  // namespace brisquel::burnkit

#pragma once

#include <sys/stat.h>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/burnkit/BurnKit.h"
#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/SourceFiles.h"
#include "platform/burnkit/StreamChecksums.h"

struct burn_source;
struct Iso_Image;
struct Iso_Dir;

namespace brisquel::burnkit {

// A data tree on libisofs: ISO 9660 names (level 1 or 2), Joliet names when asked, Rock Ridge
// for Linux readers (without file serial numbers: the library's depend on where its folders
// lie in memory, and every tree of the same files gives the same bytes). A name that is
// already taken in its folder goes to the kit callback (number 3) to be renamed. BuildImage
// prepares the image stream; a write takes it (once) and records its checksums for the
// verification.
//
// Files are handed to the image library when the image is built, each folder's names in
// descending order: the library keeps a folder's children in a sorted list and finds an
// insertion point from the front, so names that arrive sorted (as a folder listing gives them)
// would cost time growing with the square of the folder's size. Name clashes are still found,
// and reported through the callback, at the Add that causes them. A file is looked at once,
// when it is added, through its folder's descriptor (SourceFiles), and the image takes its
// attributes from that look; a file removed since is found, and named, when the image is
// built, from one listing of its folder. Regular files are read for the image through
// SourceFileStream (large reads; a small file in one), each checked against that look as it
// is read: a file that changed fails the write that reads it (Fault), and the image stream
// stops there. A source that is not a regular file (a folder is added as one, without a
// source) is refused at its Add, and with the run's record of its sources (TakeSourcesInto)
// a file that differs from what an earlier disc of the run took is refused there too, and a
// file whose bytes, as read for the image, differ from the first disc's read fails the write.
class IsoTree final : public KitTree {
public:
    IsoTree(KitCallback callback, void* context, bool level2, bool joliet);
    ~IsoTree() override;

    std::int32_t Add(const char* source, std::string_view name, std::uintptr_t parent, std::uintptr_t* node,
                     KitError& error) override;
    std::int32_t BuildImage(std::uint32_t startAddress, std::int32_t level, bool xa, std::string_view label,
                            std::string_view second, std::string_view third, KitError& error) override;
    std::int32_t GetLevel() const override { return level2_ ? 2 : 1; }
    std::uint64_t SizeBytes() const override { return size_; }
    void TakeSourcesInto(std::shared_ptr<JobSources> sources) override {
        sources_->HoldBytesTo(sources);
        jobSources_ = std::move(sources);
    }

    bool Valid() const { return image_ != nullptr; }
    // The image stream for a write (null when not built or already taken).
    burn_source* TakeSource();
    // What the last write of the stream recorded.
    std::shared_ptr<StreamChecksums> Checksums() const { return checksums_; }
    // The first file found changed while the image was read: the write that read it fails.
    const std::shared_ptr<SourceFault>& Fault() const { return sources_->Fault(); }
    // Puts a reader of the files' bytes in place of read(2), before the image is read (tests).
    void SetFileReader(SourceFiles::Reader reader) { sources_->SetReader(std::move(reader)); }

private:
    struct Folder {
        Iso_Dir* dir = nullptr;
        std::unordered_set<std::string> names;  // every name taken in the folder
        std::vector<std::size_t> files;         // indexes into files_ of its pending files
    };
    struct PendingFile {
        std::string name;
        SourceFiles::Place place;
        struct stat info;
    };

    int AddFile(Iso_Dir* dir, const PendingFile& file);
    // Hands every pending file to the image library.
    std::int32_t AddPendingFiles(KitError& error);

    KitCallback callback_;
    void* context_;
    bool level2_;
    bool joliet_;
    Iso_Image* image_ = nullptr;
    burn_source* source_ = nullptr;
    std::uint64_t size_ = 0;
    std::shared_ptr<StreamChecksums> checksums_;
    std::deque<Folder> folders_;  // [0] the root; handles point at entries, which never move
    std::unordered_map<std::uintptr_t, Folder*> folderOfHandle_;
    std::deque<PendingFile> files_;
    std::shared_ptr<SourceFiles> sources_ = std::make_shared<SourceFiles>();
    std::shared_ptr<JobSources> jobSources_;
};

}  // namespace brisquel::burnkit

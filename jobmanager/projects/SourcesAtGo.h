#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "jobmanager/projects/DataTree.h"
#include "platform/burnkit/DvdVideoFiles.h"

namespace brisquel::jobmanager {

// The files of a job's data tree as they were when GO was pressed. Every disc of a job must
// hold the same bytes; the device library only compares a disc's files with what its first
// disc found, so a file changed between GO and that first burn would go onto every disc. The
// job manager, which hands each disc's tree to the library, holds every file it adds against
// this record instead. A file is identified without reading it: its size, modification time
// to the nanosecond, device and inode (stat, links followed, as the burn opens them).
//
// Made on the GUI thread at GO, read by the disc-event threads of the run: not changed after
// it is made.
class SourcesAtGo {
public:
    struct Identity {
        off_t size = 0;
        std::int64_t mtimeSeconds = 0;
        long mtimeNanoseconds = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Each file of the tree as it is now. A file that cannot be looked at, or is not a regular
    // file, is left out: GO refuses such a file, and the burn names it should it still be so.
    static SourcesAtGo OfDataTree(const DataTree& tree);
    // The data tree of a data (".vkd") or mixed (".vkm") project, chosen by its extension in
    // any case; nothing for any other file or a project that cannot be read.
    static std::optional<SourcesAtGo> OfProject(const std::string& project);

    // Records the file at `path` as it is now; false when it cannot be looked at or is not a
    // regular file (nothing is recorded then).
    bool Take(const std::string& path);
    // Records the files of a DVD-video job's folder (the VIDEO_TS folder, or the folder that
    // holds it) as the burn lists them: those of VIDEO_TS and of the AUDIO_TS folder beside
    // it, and nothing else. Every entry that cannot be burned as it is comes back, one text each
    // ("<path> cannot be read (<reason>)", "<path> is not a regular file", or that there is no
    // VIDEO_TS folder); empty when every file was taken. From then on a file found in the
    // folders that is not among the record's is a change as well (FirstChange).
    std::vector<std::string> TakeFolder(const std::string& folder);

    // How the file at `path` differs from its record, as the text of a refusal ("The source
    // (<what>) changed since the job started: <path>"); empty when it is as it was. A path
    // with no record (the project's tree was edited since GO) is refused as well.
    std::string Change(const std::string& path) const;
    // The change of the first recorded file (by path) that is no longer as it was, then for a
    // DVD-video folder the first entry that cannot be burned or is not among the record's; empty
    // when none changed.
    std::string FirstChange() const;

    std::size_t Count() const { return taken_.size(); }

private:
    std::unordered_map<std::string, Identity> taken_;
    std::optional<burnkit::DvdVideoFolders> dvdVideo_;
};

}  // namespace brisquel::jobmanager

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobmanager/projects/DataTree.h"
#include "platform/burnkit/DvdVideoFiles.h"
#include "platform/burnkit/JobSources.h"

namespace brisquel::jobmanager {

// The sources of a job as they were when GO was pressed: every data file of its tree, its
// image or tracks, or the files of its DVD-Video folder. Every disc of a job must hold the
// same bytes. The job manager keeps this from GO to the job's end: each disc's tree and track
// list is held against it, the device library asks for it to be held against the files before
// each blank it takes (DiscEventKind::SourcesBeforeBlank), and the library's own record (taken
// as its run starts and as its first disc adds its files) is checked against it just after it
// was taken, so that the library's record is GO's. A file is identified without reading it,
// by the identity the library uses too (platform/burnkit/SourceIdentity.h).
//
// Made on the GUI thread at GO, read by the go and disc-event threads of the run: not changed
// after it is made.
class SourcesAtGo {
public:
    // Each file of the tree as it is now; the first that cannot be taken (Take) refuses the
    // record: nothing is returned then, and *refusal names the file and why.
    static std::optional<SourcesAtGo> OfDataTree(const DataTree& tree, std::string* refusal = nullptr);

    // Records the file at `path` as a burn would open it now (LookAtSource, its first byte
    // read). Empty when it was recorded; else the refusal, naming the file: "<path> is not a
    // regular file", "<path> cannot be read: <why>", "<path> cannot be found: <why>".
    std::string Take(const std::string& path);
    // Records the files of a DVD-video job's folder (the VIDEO_TS folder, or the folder that
    // holds it) as the burn lists them: those of VIDEO_TS and of the AUDIO_TS folder beside
    // it, and nothing else. Every entry that cannot be burned as it is comes back, one text each
    // ("<path> cannot be read (<reason>)", "<path> is not a regular file", or that there is no
    // VIDEO_TS folder); empty when every file was taken. From then on a file found in the
    // folders that is not among the record's is a change as well (FirstChange).
    std::vector<std::string> TakeFolder(const std::string& folder);

    // How the file at `path` differs from its record, as the text of a refusal ("The source
    // (<what>) changed since the job started: <path>", or "<path> cannot be read: <why>");
    // empty when it is as it was. A path with no record (the project's tree was edited since
    // GO) is refused as well.
    std::string Change(const std::string& path) const { return taken_->Check(path); }
    // The change of the first recorded file, in the order they were taken, that is no longer as
    // it was, then for a DVD-video folder the first entry that cannot be burned or is not among
    // the record's; empty when none changed.
    std::string FirstChange() const;

    // The recorded file whose path has the tag (burnkit::PathTag), by which the device library
    // names a file it refused for its bytes; empty when none has.
    std::string PathTagged(std::uint32_t tag) const { return taken_->PathTagged(tag); }

    std::size_t Count() const { return taken_->Count(); }

private:
    std::shared_ptr<burnkit::JobSources> taken_ = std::make_shared<burnkit::JobSources>();
    std::optional<burnkit::DvdVideoFolders> dvdVideo_;
};

}  // namespace brisquel::jobmanager

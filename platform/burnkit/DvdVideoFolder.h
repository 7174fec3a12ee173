#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/burnkit/DvdVideoFiles.h"
#include "platform/burnkit/SourceCheck.h"

namespace brisquel::burnkit {

// The files of the folders that can be burned (ListDvdVideoFiles), each with what was taken of
// it; what cannot be burned is left out here and named by ListDvdVideoFiles.
using DvdVideoStamps = std::vector<std::pair<std::filesystem::path, SourceStamp>>;
DvdVideoStamps StampDvdVideoFiles(const DvdVideoFolders& folders);
// The first file that is gone or differs from its stamp, as the text of a source that changed
// while it was burned; empty when none does.
std::string DvdVideoChange(const DvdVideoStamps& stamps);

// The files a DVD-video run burns, as its start found them: every disc's image is made of
// exactly these, so a file put into the folders later never reaches a disc.
struct DvdVideoRecord {
    DvdVideoFolders folders;
    std::vector<std::filesystem::path> files;
};

// The folders now against the run's record, so that the run stops before its next blank: the
// first entry that cannot be burned (as ListDvdVideoFiles names it), else the first file there
// that is not among the record's ("The source (not among the job's files at its start) changed
// since the job started: <path>"); empty when there is neither. A recorded file that changed
// or went is found by the run's stamps (JobSources::Recheck).
std::string DvdVideoFolderChange(const DvdVideoRecord& record);

}  // namespace brisquel::burnkit

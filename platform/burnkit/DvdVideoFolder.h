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

// The folders now against the run's record (the DvdVideoFolderChange of DvdVideoFiles.h, the
// record's files as those taken).
std::string DvdVideoFolderChange(const DvdVideoRecord& record);

}  // namespace brisquel::burnkit

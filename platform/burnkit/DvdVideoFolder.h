#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/burnkit/SourceCheck.h"

namespace brisquel::burnkit {

// What a DVD-video disc is made of: the VIDEO_TS folder and, when one lies beside it, the
// AUDIO_TS folder. Nothing else of the folder that holds them goes onto the disc.
struct DvdVideoFolders {
    std::filesystem::path videoTs;
    std::optional<std::filesystem::path> audioTs;
};

// The folders of a DVD-video source. The job panel asks for the VIDEO_TS folder itself,
// while job files written before name the folder above it; both are taken. Names are
// compared without case and trailing separators are ignored. Nothing when no VIDEO_TS
// folder is found.
std::optional<DvdVideoFolders> FindDvdVideoFolders(const std::filesystem::path& given);

// The regular files of the folders (links followed), each with what was taken of it.
using DvdVideoStamps = std::vector<std::pair<std::filesystem::path, SourceStamp>>;
DvdVideoStamps StampDvdVideoFiles(const DvdVideoFolders& folders);
// The first file that is gone or differs from its stamp, as the text of a source that changed
// while it was burned; empty when none does.
std::string DvdVideoChange(const DvdVideoStamps& stamps);

}  // namespace brisquel::burnkit

#pragma once

#include <filesystem>
#include <optional>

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

}  // namespace brisquel::burnkit

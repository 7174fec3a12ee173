#pragma once

#include <cstdint>

#include "devicectl/burner/CDVDBurnerGrabber.h"

namespace rondelinectrl {

// The nine outputs of the disc-information exports, in the order the caller passes them.
// Any pointer may be null (that output is skipped); texts go into the caller's buffer within
// its capacity.
struct DiscInfoOutputs {
    std::int32_t* hasData = nullptr;
    std::uint32_t* volumeSerial = nullptr;
    char* drivePath = nullptr;
    std::uint32_t drivePathCapacity = 0;
    char* volumeLabel = nullptr;
    std::uint32_t volumeLabelCapacity = 0;
    std::uint64_t* discBytes = nullptr;
    char* timeStamp = nullptr;
    std::uint32_t timeStampCapacity = 0;
    char* cdTextArtist = nullptr;
    std::uint32_t cdTextArtistCapacity = 0;
    char* cdTextTitle = nullptr;
    std::uint32_t cdTextTitleCapacity = 0;
    std::int32_t* trackCount = nullptr;
};

// Reads the disc in the burner and fills the outputs. The drive output carries the drive's
// whole device path (a Linux drive has no letter); the DVD-video attributes stay inside.
void PassDiscInfo(CDVDBurnerGrabber& burner, const DiscInfoOutputs& out);

}  // namespace rondelinectrl

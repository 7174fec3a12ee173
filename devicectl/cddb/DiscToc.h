#pragma once

#include <string_view>
#include <vector>

#include "devicectl/cddb/CddbTypes.h"

namespace brisquel::cddb {

// Reads the table of contents of the disc in `drivePath` through libcdio: a device node, or
// a disc image that libcdio reads (.cue/.bin, .toc, .nrg); empty names the default drive.
// Fills the start of every track and, last, the lead-out, in minutes, seconds and frames
// counted with the two-second pre-gap. False, with `positions` emptied, when the disc cannot
// be opened, its table of contents is unreadable or no track is an audio track.
bool ReadDiscTrackPositions(std::string_view drivePath, std::vector<CCDDBTrackPosition>* positions);

}  // namespace brisquel::cddb

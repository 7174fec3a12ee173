#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "platform/burnkit/BurnKit.h"
#include "platform/burnkit/LibburnWriter.h"
#include "platform/burnkit/WavFormat.h"

namespace brisquel::burnkit {

// A drive callback: its number (KitCallbackNumber) and two values.
using DriveCallback = std::function<void(std::int32_t number, std::uint64_t first, std::uint64_t second)>;

// Where the first track of a session added to the disc in the bin/cue image would start:
// past the gap a CD leaves between its sessions (CdSessionLayout.h). 0 for no disc.
std::uint32_t CdImageNextSessionStart(const std::string& image, const std::string& cueSheet);

// Records tracks as a CD holds them (CdImageFormat.h): appended to the bin/cue image `image`
// when it and its cue sheet `cueSheet` hold a disc (as a further session, past the gap
// between sessions), else as a new image; the cue sheet is then replaced whole. A data track
// takes at least a CD's shortest track. Every track is read from its source (an audio track's
// source holds its samples), as the burning library would read it; a source that fails ends
// the write. The caller keeps the sources. A test write reads
// every track as a burn would and leaves the image as it was. Progress goes through
// `callback`; `cancel` is polled.
std::int32_t WriteCdImage(const std::string& image, const std::string& cueSheet, std::span<WriteTrack> tracks,
                          bool testWrite, const std::pair<std::string, std::string>& discText,
                          const std::atomic<bool>& cancel, const DriveCallback& callback, KitError& error);

}  // namespace brisquel::burnkit

#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/burnkit/BurnKit.h"

namespace brisquel::burnkit {

// Reads a CD through libcdio: a drive (device path) or a bin/cue image (".cue" file). Audio
// tracks come out as WAV files (16-bit stereo 44.1 kHz), read through cd-paranoia when safe
// reading is asked for; data tracks as ISO files of 2048-byte blocks.
class CdReader {
public:
    ~CdReader();
    CdReader(const CdReader&) = delete;
    CdReader& operator=(const CdReader&) = delete;

    static std::unique_ptr<CdReader> Open(const std::string& source, KitError& error);

    std::int32_t ReadToc(TocInformation& toc, KitError& error);

    // Progress: blocks done, blocks in all; false asks to cancel.
    using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
    std::int32_t GrabTrack(std::uint32_t track, const std::string& target, bool safeReading,
                           const Progress& progress, KitError& error);

    // Every block of the disc from address 0 to the end of its last track into one image:
    // raw 2352-byte sectors when a track is audio, else 2048-byte data blocks.
    std::int32_t GrabDisc(const std::string& target, const Progress& progress, KitError& error);

private:
    struct Handle;
    explicit CdReader(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace brisquel::burnkit

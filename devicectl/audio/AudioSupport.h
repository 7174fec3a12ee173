#pragma once

#include <sndfile.h>
#include <cstdint>

#include <filesystem>

#include "devicectl/audio/KitAudioQuery.h"

// Whether an audio file can be burned and what it occupies on a CD. Thread-safe.
namespace brisquel::audio {

// How an audio file can be burned.
enum class AudioFileSupport : int {
    Unsupported = 0,      // not at all (or the kit is not started)
    ByKit = 1,            // the kit burns it as it is
    NeedsConversion = 2,  // libsndfile reads it; ConvertAudioFile makes it burnable
};

AudioFileSupport IsAudioFileSupported(const std::filesystem::path& path, const KitAudioQuery& kit);

// Bytes of CD audio the file gives: the kit's figure for a file it accepts, else whole
// seconds of the libsndfile stream x 176400. False when neither reads the file, the kit
// fails, or the kit is not started.
bool GetAudioAudioFileSize(const std::filesystem::path& path, const KitAudioQuery& kit, std::uint64_t* size);

// True when libsndfile opens the file for reading and its description passes the format
// check; fills frames, sample rate and channels into `info` when given.
bool SndfileReadsAudio(const std::filesystem::path& path, SF_INFO* info = nullptr);

}  // namespace brisquel::audio

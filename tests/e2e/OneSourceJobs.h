#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace brisquel::test {

// A data job of one file, WORK/payload.bin (3,000,000 random bytes), at the disc's root: writes
// the file (its path in `source`) and the project WORK/payload.vkd, and gives mkqueue's
// arguments for it.
std::vector<std::string> PayloadDataJob(const std::filesystem::path& work, std::filesystem::path& source);

// An audio job of one track, WORK/track.wav (10 s of a 440 Hz sine, 16-bit stereo at 44.1 kHz):
// writes the file (its path in `source`) and the project WORK/album.vka, and gives mkqueue's
// arguments for it.
std::vector<std::string> OneTrackAudioJob(const std::filesystem::path& work, std::filesystem::path& source);

}  // namespace brisquel::test

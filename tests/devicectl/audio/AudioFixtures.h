#pragma once

#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brisquel::test {

// Writes `frames` frames of `channels` channels at `rate`; sample(frame, channel) gives the
// value in [-1, 1] (or beyond, for float formats).
void WriteAudio(const std::filesystem::path& path, int rate, int channels, sf_count_t frames,
                const std::function<float(sf_count_t, int)>& sample,
                int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16);

// A sine of `hz` at `amplitude`, phase-shifted per channel so that channels differ.
std::function<float(sf_count_t, int)> Sine(int rate, double hz, double amplitude);

struct Pcm16 {
    SF_INFO info{};
    std::vector<short> samples;  // interleaved
    int Peak() const;
};
Pcm16 ReadPcm16(const std::filesystem::path& path);

std::string FileBytes(const std::filesystem::path& path);
// Names of the entries of a folder, sorted (empty when it does not exist).
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

}  // namespace brisquel::test

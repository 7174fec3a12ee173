/*
 * Makes the audio files the tests convert and reads results back, through libsndfile and plain
 * streams. WriteAudio asks a function for the value of each frame and channel, and Sine builds
 * such a function. Audio that cannot be opened throws, while FileBytes and FolderEntries return an
 * empty result for a path they cannot read, which lets tests compare a missing file with "".
 */
#include "tests/devicectl/audio/AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brisquel::test {

void WriteAudio(const std::filesystem::path& path, int rate, int channels, sf_count_t frames,
                const std::function<float(sf_count_t, int)>& sample, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A null handle makes libsndfile report the error of the last failed open.
    if (file == nullptr) throw std::runtime_error(sf_strerror(nullptr));
    std::vector<float> frame(static_cast<std::size_t>(channels));
    for (sf_count_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) frame[static_cast<std::size_t>(c)] = sample(f, c);
        sf_writef_float(file, frame.data(), 1);
    }
    sf_close(file);
}

std::function<float(sf_count_t, int)> Sine(int rate, double hz, double amplitude) {
    return [=](sf_count_t frame, int channel) {
        // The channel number is added as radians, so channel 1 runs one radian ahead of channel 0.
        return static_cast<float>(amplitude *
                                  std::sin(2 * M_PI * hz * static_cast<double>(frame) / rate + channel));
    };
}

int Pcm16::Peak() const {
    int peak = 0;
    // Widened to int first, because the magnitude of -32768 does not fit a short.
    for (const short s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

Pcm16 ReadPcm16(const std::filesystem::path& path) {
    Pcm16 result;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &result.info);
    if (file == nullptr) throw std::runtime_error("cannot read " + path.string());
    result.samples.resize(static_cast<std::size_t>(result.info.frames * result.info.channels));
    sf_readf_short(file, result.samples.data(), result.info.frames);
    sf_close(file);
    return result;
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code the iterator of a missing folder is simply at its end instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace brisquel::test

#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace brisquel::test {

// A CD-audio WAV (44.1 kHz, 16-bit stereo) of `frames` sample frames, every sample byte 'a'.
inline void WriteCdWav(const std::filesystem::path& path, std::uint32_t frames) {
    std::string file = "RIFF";
    const auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(36 + frames * 4, 4);
    file += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    file += "data";
    put(frames * 4, 4);
    file.append(static_cast<std::size_t>(frames) * 4, 'a');
    std::ofstream(path, std::ios::binary) << file;
}

}  // namespace brisquel::test

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace brisquel::burnkit {

// Where the samples of a WAV file lie when the file is CD audio as it is: PCM, 2 channels,
// 16 bits, 44100 Hz. Every chunk size is checked against the bytes given.
struct CdAudioData {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
};

// header: the first bytes of the file (64 KiB is plenty); fileBytes: the whole file's size,
// which bounds the data chunk.
std::optional<CdAudioData> FindCdAudio(std::span<const std::uint8_t> header, std::uint64_t fileBytes);
std::optional<CdAudioData> FindCdAudio(const std::filesystem::path& file);

}  // namespace brisquel::burnkit

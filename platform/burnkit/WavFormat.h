#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace brisquel::burnkit {

// Where the samples of a WAV file lie when the file is CD audio as it is: PCM, 2 channels,
// 16 bits, 44100 Hz, in the plain format or the extensible one (a PCM sub-format whose samples
// use all 16 bits). Every chunk size is checked against the bytes given.
struct CdAudioData {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
};

// Fills `into` with the file's bytes from `offset` on; false when they are not all there.
using WavReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)>;

// Walks the file's chunks from the first to `fmt ` and `data`, wherever they lie (tags,
// cover art or broadcast metadata may come first, of any size). fileBytes: the whole file's
// size, which bounds every chunk and the data chunk's samples.
std::optional<CdAudioData> FindCdAudio(const WavReadAt& read, std::uint64_t fileBytes);
// The same over the first bytes of a file: a chunk header beyond them counts as missing.
std::optional<CdAudioData> FindCdAudio(std::span<const std::uint8_t> header, std::uint64_t fileBytes);
std::optional<CdAudioData> FindCdAudio(const std::filesystem::path& file);

// True for a file that begins as a WAV file does ("RIFF", a size, "WAVE"), whatever it holds.
bool IsWavFile(const std::filesystem::path& file);

// The 44-byte header of a CD-audio WAV file whose samples (dataBytes of them) follow it.
std::array<std::uint8_t, 44> CdAudioWavHeader(std::uint32_t dataBytes);

}  // namespace brisquel::burnkit

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace brisquel::test {

// An audio file of a sine, written with libsndfile: `format` is libsndfile's format word
// (container and sample type), every channel the same sine of `hertz` at `amplitude` (0 to 1).
bool WriteSine(const std::filesystem::path& path, int format, int rate, int channels, std::uint32_t frames,
               double hertz, double amplitude);

// The 16-bit samples of a file as libsndfile reads them (interleaved); nothing when it
// cannot be read.
std::optional<std::vector<std::int16_t>> ReadShorts(const std::filesystem::path& path);

// The samples of a CD audio track's bytes (16-bit stereo, little-endian), interleaved.
std::vector<std::int16_t> CdSamples(std::span<const std::uint8_t> bytes);

// Pearson correlation of one channel (every `stride`-th sample from `offset`) of `samples`
// with a sine of `hertz` sampled at 44.1 kHz from phase 0, over `frames` frames.
double CorrelationWithSine(std::span<const std::int16_t> samples, std::size_t stride, std::size_t offset,
                           std::size_t frames, double hertz);

}  // namespace brisquel::test

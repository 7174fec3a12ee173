#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brisquel::test {

// A data job of one file, WORK/payload.bin (3,000,000 random bytes), at the disc's root: writes
// the file (its path in `source`) and the project WORK/payload.vkd, and gives mkqueue's
// arguments for it. With `folder`, the file is FOLDER/payload.bin of `bytes` bytes.
std::vector<std::string> PayloadDataJob(const std::filesystem::path& work, std::filesystem::path& source,
                                        const std::filesystem::path& folder = {},
                                        std::size_t bytes = 3'000'000);

// An audio job of one track, WORK/track.wav (10 s of a 440 Hz sine, 16-bit stereo at 44.1 kHz):
// writes the file (its path in `source`) and the project WORK/album.vka, and gives mkqueue's
// arguments for it.
std::vector<std::string> OneTrackAudioJob(const std::filesystem::path& work, std::filesystem::path& source);

// An image job: WORK/image.iso (its path in `source`), made by the image maker of a folder
// with one file, inner.bin (1 MiB of random bytes); `inner` gets where inner.bin's bytes begin
// in the image. Gives mkqueue's arguments for it.
std::vector<std::string> IsoImageJob(const std::filesystem::path& work, std::filesystem::path& source,
                                     std::uint64_t& inner);

// WORK/one.vkq: a burn-and-print queue of one disc of a data project of four files whose volume
// is `volume`, printed with `label`; made with mkqueue (a failure is the test's).
std::filesystem::path OneDiscBurnAndPrintQueue(const std::filesystem::path& work,
                                               const std::filesystem::path& label, const std::string& volume);

// Whether the disc `medium` holds `original`, its source's bytes at GO, read back as a reader
// outside the project reads it (in `scratch` when it needs room); a failure says why.
using DiscHolds = std::function<void(const std::filesystem::path& medium,
                                     const std::filesystem::path& scratch, const std::string& original)>;
// The file at `name` in the disc's file system is `original`.
DiscHolds HoldsFile(std::string name);
// The disc's one track holds the samples of the WAV file `original` (a 44-byte header), byte
// for byte.
void HoldsSamples(const std::filesystem::path& medium, const std::filesystem::path& scratch,
                  const std::string& original);
inline constexpr std::size_t kWavHeader = 44;
// The disc holds the image `original`, and its file system reads back as the image's, with
// inner.bin in it.
void HoldsImage(const std::filesystem::path& medium, const std::filesystem::path& scratch,
                const std::string& original);

}  // namespace brisquel::test

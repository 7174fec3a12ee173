#include "devicectl/audio/AudioResampler.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "devicectl/audio/AudioScratchMemory.h"

namespace brisquel::audio {
namespace {

constexpr sf_count_t kSecondPassFrames = 32768;
constexpr sf_count_t kMaxPaddingFrames = 4096;

// The second half of the progress.
std::uint32_t Percent(sf_count_t written, sf_count_t expected) {
    return 50 + static_cast<std::uint32_t>(written * 50 / (expected + 1));
}

ConversionStatus Fail(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return ConversionStatus::Failed;
}

float Factor(float peak) {
    return peak > 0.0f ? 1.0f / peak : 1.0f;
}

// Clamped, so that rounding past full scale can never wrap round in the 16-bit output.
void Scale(float* samples, std::size_t count, float factor) {
    for (std::size_t i = 0; i < count; ++i) samples[i] = std::clamp(samples[i] * factor, -1.0f, 1.0f);
}

// The second pass of a source that is not resampled: its frames go from the source straight to
// the output, as they would have gone through the scratch file.
ConversionStatus WriteUnresampled(const std::filesystem::path& sourcePath, const ResampleSettings& settings,
                                  float peak, sf_count_t expectedFrames, SndFile& output,
                                  ProgressReporter& progress, std::string* error) {
    // A fresh handle: a decoder that met the end of a cut-off file may refuse to seek back.
    SndFile source = SndFile::Open(sourcePath, SFM_READ);
    if (!source.IsOpen())
        return Fail(error, "cannot read " + sourcePath.string() + ": " + source.openError());
    const auto channels = static_cast<std::size_t>(settings.sourceChannels);
    std::vector<float> input(channels * kSecondPassFrames);
    std::vector<float> stereo(2 * kSecondPassFrames);
    sf_count_t written = 0;
    bool ended = false;
    while (!ended) {
        const sf_count_t want = std::min(kSecondPassFrames, expectedFrames - written);
        const sf_count_t got = want > 0 ? sf_readf_float(source.get(), input.data(), want) : 0;
        ended = got < want || written + got == expectedFrames;
        MixToStereo(input.data(), static_cast<std::size_t>(got), settings.sourceChannels, settings.gain,
                    stereo.data());
        Scale(stereo.data(), 2 * static_cast<std::size_t>(got), Factor(peak));
        if (got > 0 && sf_writef_float(output.get(), stereo.data(), got) != got) {
            return Fail(error, std::string("output file: ") + sf_strerror(output.get()));
        }
        written += got;
        if (!progress.Report(Percent(written, expectedFrames))) return ConversionStatus::Cancelled;
    }
    // As in the first pass: a few missing frames are silence, a source far too short stays short.
    if (written < expectedFrames && expectedFrames - written <= kMaxPaddingFrames) {
        std::fill(stereo.begin(), stereo.end(), 0.0f);
        const sf_count_t frames = expectedFrames - written;
        if (sf_writef_float(output.get(), stereo.data(), frames) != frames) {
            return Fail(error, std::string("output file: ") + sf_strerror(output.get()));
        }
    }
    return ConversionStatus::Done;
}

// The scratch's frames from memory (scaled where they lie) or from the file.
ConversionStatus Normalise(const ResampleSettings& scratch, sf_count_t frames, float peak, SndFile& output,
                           sf_count_t expectedFrames, ProgressReporter& progress, std::string* error) {
    const float factor = Factor(peak);
    std::vector<float> read(scratch.scratchMemory ? 0 : 2 * kSecondPassFrames);
    sf_count_t written = 0;
    do {
        const sf_count_t want = std::min(kSecondPassFrames, frames - written);
        float* stereo = scratch.scratchMemory ? scratch.scratchMemory + 2 * written : read.data();
        const auto bytes = scratch.scratchMemory ? 0 : static_cast<std::size_t>(want) * 2 * sizeof(float);
        std::size_t got = 0;
        while (got < bytes) {
            const ssize_t n = ::pread(scratch.scratchFd, reinterpret_cast<char*>(stereo) + got, bytes - got,
                                      static_cast<off_t>(written * 2 * sizeof(float) + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                return Fail(error, std::string("scratch file: ") + (n < 0 ? std::strerror(errno) : "short"));
            got += static_cast<std::size_t>(n);
        }
        Scale(stereo, 2 * static_cast<std::size_t>(want), factor);
        if (want > 0 && sf_writef_float(output.get(), stereo, want) != want) {
            return Fail(error, std::string("output file: ") + sf_strerror(output.get()));
        }
        written += want;
        if (!progress.Report(Percent(written, expectedFrames))) return ConversionStatus::Cancelled;
    } while (written < frames);
    return ConversionStatus::Done;
}

}  // namespace

ConversionStatus ResampleAudio(const std::filesystem::path& sourcePath, SndFile& source, int scratchFd,
                               SndFile& output, sf_count_t expectedFrames, int converterType, double ratio,
                               int sourceChannels, float gain, const ConversionOptions& options,
                               ProgressReporter& progress, std::string* error) {
    if (expectedFrames < 0) return Fail(error, "unsupported length");
    if (ratio == 1.0) {
        // Nothing to resample: the level is found by reading the source, and the output written
        // from it in one pass, without the round trip through the scratch file.
        const ResampleSettings measure{converterType, ratio, sourceChannels, gain, -1};
        const FirstPassResult first =
            ResampleToScratch(sourcePath, source, expectedFrames, measure, options, progress, error);
        if (first.status != ConversionStatus::Done) return first.status;
        return WriteUnresampled(sourcePath, measure, first.peak, expectedFrames, output, progress, error);
    }
    // A scratch that fits the bound stays in memory; the file takes the rest.
    std::optional<AudioScratchMemory> memory;
    if (expectedFrames > 0 &&
        expectedFrames <= options.scratchMemoryBytes / static_cast<sf_count_t>(2 * sizeof(float)))
        memory.emplace(expectedFrames);
    const ResampleSettings settings{converterType, ratio,     sourceChannels,
                                    gain,          scratchFd, memory ? memory->data() : nullptr};
    const FirstPassResult first =
        ResampleToScratch(sourcePath, source, expectedFrames, settings, options, progress, error);
    if (first.status != ConversionStatus::Done) return first.status;
    return Normalise(settings, first.frames, first.peak, output, expectedFrames, progress, error);
}

}  // namespace brisquel::audio

#include "devicectl/audio/AudioResampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace brisquel::audio {
namespace {

constexpr std::size_t kInputSamples = 65536;
constexpr std::size_t kOutputSamples = 131072;
constexpr sf_count_t kSecondPassFrames = 32768;
constexpr sf_count_t kMaxPaddingFrames = 4096;

struct SrcDelete {
    void operator()(SRC_STATE* state) const { src_delete(state); }
};

float Finite(float sample) {
    return std::isfinite(sample) ? sample : 0.0f;
}

// Interleaved frames of `channels` channels to stereo, with the gain applied; gives the
// largest magnitude written.
float ToStereo(const float* in, std::size_t frames, int channels, float gain, float* out) {
    float peak = 0.0f;
    for (std::size_t f = 0; f < frames; ++f) {
        const float* frame = in + f * static_cast<std::size_t>(channels);
        float left = Finite(frame[0]);
        float right = channels == 1 ? left : Finite(frame[1]);
        for (int c = 2; c < channels; ++c) {
            left += 0.5f * Finite(frame[c]);
            right += 0.5f * Finite(frame[c]);
        }
        out[2 * f] = left * gain;
        out[2 * f + 1] = right * gain;
        peak = std::max({peak, std::fabs(out[2 * f]), std::fabs(out[2 * f + 1])});
    }
    return peak;
}

std::uint32_t Percent(std::uint32_t base, sf_count_t written, sf_count_t expected) {
    return base + static_cast<std::uint32_t>(written * 50 / (expected + 1));
}

ConversionStatus Fail(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return ConversionStatus::Failed;
}

}  // namespace

ConversionStatus ResampleAudio(SndFile& source, SndFile& scratch, SndFile& output, sf_count_t expectedFrames,
                               int converterType, double ratio, int sourceChannels, float gain,
                               ProgressReporter& progress, std::string* error) {
    if (sourceChannels <= 0 || static_cast<std::size_t>(sourceChannels) > kInputSamples / 16 ||
        expectedFrames < 0) {
        return Fail(error, "unsupported channel count");
    }
    if (sf_seek(source.get(), 0, SEEK_SET) < 0 || sf_seek(scratch.get(), 0, SEEK_SET) < 0) {
        return Fail(error, "cannot rewind the audio files");
    }
    int srcError = 0;
    std::unique_ptr<SRC_STATE, SrcDelete> converter(src_new(converterType, sourceChannels, &srcError));
    if (!converter) return Fail(error, std::string("resampler: ") + src_strerror(srcError));

    const auto channels = static_cast<std::size_t>(sourceChannels);
    const auto blockFrames = static_cast<sf_count_t>(kInputSamples / channels);
    const auto outCapacityFrames = static_cast<long>(kOutputSamples / channels);
    std::vector<float> input(kInputSamples);
    std::vector<float> converted(kOutputSamples);
    std::vector<float> stereo(
        2 * static_cast<std::size_t>(std::max<sf_count_t>(outCapacityFrames, kSecondPassFrames)));

    // First pass: source -> stereo floats in the scratch file.
    float peak = 0.0f;
    sf_count_t written = 0;
    sf_count_t inputLeft = 0;
    sf_count_t inputUsed = 0;
    bool inputEnded = false;
    int stalls = 0;
    while (true) {
        long produced = 0;
        if (ratio == 1.0) {
            if (inputEnded) break;
            produced = static_cast<long>(sf_readf_float(source.get(), converted.data(), blockFrames));
            if (produced < blockFrames) inputEnded = true;
        } else {
            if (inputLeft == 0 && !inputEnded) {
                inputLeft = sf_readf_float(source.get(), input.data(), blockFrames);
                inputUsed = 0;
                if (inputLeft < blockFrames) inputEnded = true;
            }
            SRC_DATA data{};
            data.data_in = input.data() + inputUsed * sourceChannels;
            data.input_frames = static_cast<long>(inputLeft);
            data.data_out = converted.data();
            data.output_frames = outCapacityFrames;
            data.end_of_input = inputEnded ? 1 : 0;
            data.src_ratio = ratio;
            if (const int e = src_process(converter.get(), &data); e != 0) {
                return Fail(error, std::string("resampler: ") + src_strerror(e));
            }
            inputUsed += data.input_frames_used;
            inputLeft -= data.input_frames_used;
            produced = data.output_frames_gen;
            if (inputEnded && inputLeft == 0 && produced == 0) break;
            // libsamplerate always moves when it has input and room; guard against a loop anyway.
            stalls = (produced == 0 && data.input_frames_used == 0) ? stalls + 1 : 0;
            if (stalls > 1000) return Fail(error, "resampler makes no progress");
        }
        // The target length is exact: frames past it are dropped, a shortfall is padded below.
        const auto frames =
            static_cast<std::size_t>(std::min<sf_count_t>(produced, expectedFrames - written));
        if (frames > 0) {
            peak = std::max(peak, ToStereo(converted.data(), frames, sourceChannels, gain, stereo.data()));
            if (sf_writef_float(scratch.get(), stereo.data(), static_cast<sf_count_t>(frames)) !=
                static_cast<sf_count_t>(frames)) {
                return Fail(error, std::string("scratch file: ") + sf_strerror(scratch.get()));
            }
            written += static_cast<sf_count_t>(frames);
        }
        if (!progress.Report(Percent(0, written, expectedFrames))) return ConversionStatus::Cancelled;
    }
    // The converter may end a few frames short of the exact length; pad those with silence.
    // A source that ended long before its header said is not padded out to that length.
    std::fill(stereo.begin(), stereo.end(), 0.0f);
    while (written < expectedFrames && expectedFrames - written <= kMaxPaddingFrames) {
        const sf_count_t frames = std::min<sf_count_t>(outCapacityFrames, expectedFrames - written);
        if (sf_writef_float(scratch.get(), stereo.data(), frames) != frames) {
            return Fail(error, std::string("scratch file: ") + sf_strerror(scratch.get()));
        }
        written += frames;
    }
    converter.reset();

    // Second pass: scratch -> normalised output.
    if (sf_seek(scratch.get(), 0, SEEK_SET) < 0) return Fail(error, "cannot rewind the scratch file");
    const float factor = peak > 0.0f ? 1.0f / peak : 1.0f;
    written = 0;
    while (true) {
        const sf_count_t got = sf_readf_float(scratch.get(), stereo.data(), kSecondPassFrames);
        // Clamped, so that rounding past full scale can never wrap round in the 16-bit output.
        for (sf_count_t i = 0; i < got * 2; ++i) {
            float& sample = stereo[static_cast<std::size_t>(i)];
            sample = std::clamp(sample * factor, -1.0f, 1.0f);
        }
        if (got > 0 && sf_writef_float(output.get(), stereo.data(), got) != got) {
            return Fail(error, std::string("output file: ") + sf_strerror(output.get()));
        }
        written += got;
        if (!progress.Report(Percent(50, written, expectedFrames))) return ConversionStatus::Cancelled;
        if (got < kSecondPassFrames) break;
    }
    return ConversionStatus::Done;
}

}  // namespace brisquel::audio

#include "devicectl/audio/AudioChunkResampler.h"

#include <samplerate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace brisquel::audio {
namespace {

constexpr std::size_t kInputSamples = 65536;
constexpr std::size_t kOutputSamples = 131072;
constexpr sf_count_t kMaxPaddingFrames = 4096;
constexpr sf_count_t kStereoFrameBytes = 2 * sizeof(float);

struct SrcDelete {
    void operator()(SRC_STATE* state) const { src_delete(state); }
};

float Finite(float sample) {
    return std::isfinite(sample) ? sample : 0.0f;
}

ChunkResult Fail(ChunkResult result, std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    result.status = ConversionStatus::Failed;
    return result;
}

// Writes stereo frames to the scratch file at output frame `at`.
bool WriteScratch(int fd, const float* frames, sf_count_t count, sf_count_t at, std::string* error) {
    const auto* bytes = reinterpret_cast<const char*>(frames);
    std::size_t left = static_cast<std::size_t>(count * kStereoFrameBytes);
    off_t offset = static_cast<off_t>(at * kStereoFrameBytes);
    while (left > 0) {
        const ssize_t done = ::pwrite(fd, bytes, left, offset);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (error != nullptr)
                *error = std::string("scratch file: ") + std::strerror(done < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += done;
        left -= static_cast<std::size_t>(done);
        offset += done;
    }
    return true;
}

// Writes stereo frames to the scratch (file or memory) at output frame `at`.
bool WriteScratch(const ResampleSettings& settings, const float* frames, sf_count_t count, sf_count_t at,
                  std::string* error) {
    if (settings.scratchMemory != nullptr) {
        std::copy_n(frames, 2 * count, settings.scratchMemory + 2 * at);
        return true;
    }
    return settings.scratchFd < 0 || WriteScratch(settings.scratchFd, frames, count, at, error);
}

}  // namespace

ChunkBuffers::ChunkBuffers()
    : input(new float[kInputSamples]),
      converted(new float[kOutputSamples]),
      stereo(new float[2 * kOutputSamples]) {}  // a mono chunk's frames, made stereo

float MixToStereo(const float* in, std::size_t frames, int channels, float gain, float* out) {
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

ChunkResult ResampleChunk(SndFile& source, const AudioChunk& chunk, const ResampleSettings& settings,
                          ChunkBuffers& buffers, const std::function<bool(sf_count_t newFrames)>& kept,
                          std::string* error) {
    ChunkResult result;
    result.end = chunk.outBegin;
    const int sourceChannels = settings.sourceChannels;
    if (sourceChannels <= 0 || static_cast<std::size_t>(sourceChannels) > kInputSamples / 16 ||
        chunk.outEnd < chunk.outBegin) {
        return Fail(result, error, "unsupported channel count");
    }
    if (sf_seek(source.get(), chunk.inBegin, SEEK_SET) != chunk.inBegin) {
        // Past the real end of a source shorter than its header says, seeking fails.
        if (chunk.inBegin == 0) return Fail(result, error, "cannot seek in the source");
        result.shortInput = true;
        return result;
    }
    int srcError = 0;
    std::unique_ptr<SRC_STATE, SrcDelete> converter(
        src_new(settings.converterType, sourceChannels, &srcError));
    if (!converter) return Fail(result, error, std::string("resampler: ") + src_strerror(srcError));

    const auto channels = static_cast<std::size_t>(sourceChannels);
    const auto blockFrames = static_cast<sf_count_t>(kInputSamples / channels);
    const auto outCapacityFrames = static_cast<long>(kOutputSamples / channels);
    float* const input = buffers.input.get();
    float* const converted = buffers.converted.get();
    float* const stereo = buffers.stereo.get();  // 2 * outCapacityFrames samples at most

    // Input still to read: all of it for the last chunk, up to inEnd for the others.
    sf_count_t toRead = chunk.last ? std::numeric_limits<sf_count_t>::max() : chunk.inEnd - chunk.inBegin;
    const auto readBlock = [&](float* into) {
        const sf_count_t want = std::min(blockFrames, toRead);
        const sf_count_t got = want > 0 ? sf_readf_float(source.get(), into, want) : 0;
        toRead -= got;
        if (!chunk.last && got < want) result.shortInput = true;
        return std::pair{got, got < blockFrames};  // frames, and whether the input has ended
    };

    sf_count_t outIndex = chunk.firstOut;  // the whole track's number of the next frame made
    sf_count_t inputLeft = 0;
    sf_count_t inputUsed = 0;
    bool inputEnded = false;
    int stalls = 0;
    while (outIndex < chunk.outEnd) {
        long produced = 0;
        if (settings.ratio == 1.0) {
            if (inputEnded) break;
            const auto [got, ended] = readBlock(converted);
            produced = static_cast<long>(got);
            inputEnded = ended;
        } else {
            if (inputLeft == 0 && !inputEnded) {
                const auto [got, ended] = readBlock(input);
                inputLeft = got;
                inputUsed = 0;
                inputEnded = ended;
            }
            SRC_DATA data{};
            data.data_in = input + inputUsed * sourceChannels;
            data.input_frames = static_cast<long>(inputLeft);
            data.data_out = converted;
            data.output_frames = outCapacityFrames;
            data.end_of_input = inputEnded ? 1 : 0;
            data.src_ratio = settings.ratio;
            if (const int e = src_process(converter.get(), &data); e != 0) {
                return Fail(result, error, std::string("resampler: ") + src_strerror(e));
            }
            inputUsed += data.input_frames_used;
            inputLeft -= data.input_frames_used;
            produced = data.output_frames_gen;
            if (inputEnded && inputLeft == 0 && produced == 0) break;
            // libsamplerate always moves when it has input and room; guard against a loop anyway.
            stalls = (produced == 0 && data.input_frames_used == 0) ? stalls + 1 : 0;
            if (stalls > 1000) return Fail(result, error, "resampler makes no progress");
        }
        if (result.shortInput) break;
        // Frames before the chunk are the overlap; frames past it belong to the next chunk (or,
        // for the last, lie past the exact length).
        const sf_count_t from = std::max(outIndex, chunk.outBegin);
        const sf_count_t to = std::min(outIndex + produced, chunk.outEnd);
        if (to > from) {
            const float* first = converted + (from - outIndex) * sourceChannels;
            const auto frames = static_cast<std::size_t>(to - from);
            // In memory the frames are mixed straight into their place.
            float* const mixed = settings.scratchMemory ? settings.scratchMemory + 2 * from : stereo;
            result.peak =
                std::max(result.peak, MixToStereo(first, frames, sourceChannels, settings.gain, mixed));
            if (!settings.scratchMemory && !WriteScratch(settings, stereo, to - from, from, error)) {
                result.status = ConversionStatus::Failed;
                return result;
            }
            result.end = to;
        }
        outIndex += produced;
        if (kept && !kept(std::max<sf_count_t>(0, to - from))) {
            result.status = ConversionStatus::Cancelled;
            return result;
        }
    }
    if (result.shortInput) return result;
    // The converter may end a few frames short of the exact length; pad those with silence.
    // A source that ended long before its header said is not padded out to that length.
    if (chunk.last && result.end < chunk.outEnd && chunk.outEnd - result.end <= kMaxPaddingFrames) {
        const sf_count_t frames = chunk.outEnd - result.end;
        std::fill_n(stereo, 2 * frames, 0.0f);
        if (!WriteScratch(settings, stereo, frames, result.end, error)) {
            result.status = ConversionStatus::Failed;
            return result;
        }
        result.end = chunk.outEnd;
    }
    // A chunk other than the last must give all its frames; when it cannot, its input was short.
    if (!chunk.last && result.end < chunk.outEnd) result.shortInput = true;
    return result;
}

}  // namespace brisquel::audio

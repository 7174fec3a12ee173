/*
 * Makes sine-wave audio files and turns audio files or raw disc bytes into 16-bit samples, which
 * can then be scored against a pure tone. Samples stay interleaved throughout, so the scoring
 * picks one channel by stride and offset. The functions share no state, and each closes the file
 * it opened.
 */
#include "tests/e2e/SineTracks.h"

#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace brisquel::test {

bool WriteSine(const std::filesystem::path& path, int format, int rate, int channels, std::uint32_t frames,
               double hertz, double amplitude) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<double> samples(std::size_t{frames} * static_cast<std::size_t>(channels));
    for (std::uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[std::size_t{i} * channels + c] =
                amplitude * std::sin(2 * std::numbers::pi * hertz * i / rate);
    const sf_count_t written = sf_writef_double(file, samples.data(), frames);
    // Closing comes first in the condition, so the handle is released even after a short write.
    return sf_close(file) == 0 && written == frames;
}

std::optional<std::vector<std::int16_t>> ReadShorts(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return std::nullopt;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    if (read != info.frames) return std::nullopt;
    return samples;
}

std::vector<std::int16_t> CdSamples(std::span<const std::uint8_t> bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // Low byte first: 0xFF 0xFF gives 65535, which the cast turns into -1. An odd last byte is
    // dropped.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// The caller keeps (frames - 1) * stride + offset inside `samples`; the right channel of stereo is
// stride 2, offset 1.
double CorrelationWithSine(std::span<const std::int16_t> samples, std::size_t stride, std::size_t offset,
                           std::size_t frames, double hertz) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double x = samples[i * stride + offset];
        const double y = std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / 44100.0);
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    const double n = static_cast<double>(frames);
    const double cov = sxy - sx * sy / n, vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
    // Silence has no variance and scores 0 instead of dividing by zero; with no frames the NaN
    // variances fail both comparisons, also giving 0.
    return vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : 0;
}

}  // namespace brisquel::test

#pragma once

#include <cstdint>
#include <functional>

// What the audio conversion promises its callers: the CD target format, the progress event
// and the end result.
namespace brisquel::audio {

inline constexpr int kCdSampleRate = 44100;
inline constexpr int kCdChannels = 2;
inline constexpr std::uint32_t kCdBytesPerSecond = 176400;
// libsndfile's format word of the target: WAV container, 16-bit PCM, little-endian.
inline constexpr int kCdWavFormat = 0x10010002;

// The robot callback kind that carries conversion progress (code: percent, value: 0; the
// final report carries code 100 and the ConversionStatus as its value).
inline constexpr std::uint32_t kAudioProgressKind = 0x8000000;

// How a conversion uses the machine. The result does not depend on the number of threads, only
// on the chunk size, and chunks join to the one-thread result far below the resolution of
// 16-bit samples.
struct ConversionOptions {
    unsigned threads = 0;          // 0: one per core the process may use
    std::int64_t chunkFrames = 0;  // output frames per chunk; 0: chosen from the length alone
    // The most memory the scratch (the converted frames before they are scaled) may take; a
    // conversion whose scratch would take more writes it to the scratch file. The default holds
    // about 12 minutes of audio.
    std::int64_t scratchMemoryBytes = std::int64_t{256} << 20;
};

// How a conversion ended; the value of the final progress report.
enum class ConversionStatus : std::uint32_t {
    Done = 0,
    Failed = 1,
    Cancelled = 2,
};

const char* ToString(ConversionStatus status);

// Receives progress (code = percent, value) and answers as a robot callback does: 0 asks the
// conversion to stop (not heeded at the final report). Called on the converting thread. An
// empty function means nobody listens (every answer is taken as 1).
using ProgressSink = std::function<std::uint32_t(std::uint32_t code, std::uint32_t value)>;

}  // namespace brisquel::audio

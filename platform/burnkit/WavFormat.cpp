/*
 * Recognises WAV files that already hold CD audio, finds their samples, and builds the header for
 * such a file. The chunk walk is written once, against a read callback; the other two FindCdAudio
 * overloads supply a callback over bytes in memory or over an open file. The walk accepts a data
 * chunk only after a format chunk that passed IsCdFormat, so the order of the two matters.
 * IsWavFile looks at the first 12 bytes alone and says nothing about the format.
 */
#include "platform/burnkit/WavFormat.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "common/UserFile.h"

namespace brisquel::burnkit {

namespace {

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void PutLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// The fixed part of a format chunk; the extensible form adds its size field (cbSize) and the
// 22 bytes it names: valid bits, channel mask and the sub-format GUID.
constexpr std::size_t kFormatBytes = 16;
constexpr std::size_t kExtensibleFormatBytes = 40;
constexpr std::array<std::uint8_t, 16> kPcmSubFormat{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Needs at least the 16 fixed bytes: channels at 2, sample rate at 4 and bits per sample at 14.
bool IsCdLayout(std::span<const std::uint8_t> fmt) {
    return Le16(fmt, 2) == 2 && Le32(fmt, 4) == 44100 && Le16(fmt, 14) == 16;
}

// Whether a format chunk of `size` bytes (its first bytes in `fmt`) describes CD audio: plain
// PCM, or the extensible form whose sub-format is PCM with all 16 bits of each sample used.
bool IsCdFormat(std::span<const std::uint8_t> fmt, std::uint32_t size) {
    const std::uint16_t tag = Le16(fmt, 0);
    if (tag == kFormatPcm) return IsCdLayout(fmt);
    // Both sizes are tested because the fields up to byte 39 are read below; a shorter extensible
    // chunk is turned down.
    if (tag != kFormatExtensible || size < kExtensibleFormatBytes || fmt.size() < kExtensibleFormatBytes)
        return false;
    return IsCdLayout(fmt) && Le16(fmt, 16) >= 22 && Le16(fmt, 18) == 16 &&
           std::equal(kPcmSubFormat.begin(), kPcmSubFormat.end(), fmt.begin() + 24);
}

}  // namespace

std::array<std::uint8_t, 44> CdAudioWavHeader(std::uint32_t dataBytes) {
    std::array<std::uint8_t, 44> h{};
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 44 - 8 = 36, so 176400 bytes of samples give
    // 176436.
    PutLe32(&h[4], 36 + dataBytes);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    PutLe32(&h[16], 16);
    // The array starts zeroed, so writing the low byte is enough for the 16-bit fields whose
    // values stay below 256.
    h[20] = 1;
    h[22] = 2;
    PutLe32(&h[24], 44100);
    // Bytes per second: 44100 frames of 4 bytes each (2 channels of 2 bytes) make 176400.
    PutLe32(&h[28], 44100 * 4);
    h[32] = 4;
    h[34] = 16;
    std::memcpy(&h[36], "data", 4);
    PutLe32(&h[40], dataBytes);
    return h;
}

std::optional<CdAudioData> FindCdAudio(const WavReadAt& read, std::uint64_t fileBytes) {
    std::array<std::uint8_t, 12> riff{};
    if (fileBytes < riff.size() || !read(0, riff) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    bool cdFormat = false;
    std::uint64_t at = riff.size();
    while (at + 8 <= fileBytes) {
        std::array<std::uint8_t, 8> head{};
        if (!read(at, head)) return std::nullopt;
        const std::uint32_t size = Le32(head, 4);
        if (std::memcmp(head.data(), "fmt ", 4) == 0) {
            std::array<std::uint8_t, kExtensibleFormatBytes> fmt{};
            if (size < kFormatBytes) return std::nullopt;
            // A format chunk may have 16, 18, 40 or more bytes; no more than the first 40 are
            // read, and the real size still goes to IsCdFormat.
            const auto want = std::min<std::size_t>(size, fmt.size());
            if (at + 8 + want > fileBytes || !read(at + 8, std::span(fmt).first(want))) return std::nullopt;
            cdFormat = IsCdFormat(std::span(fmt).first(want), size);
        } else if (std::memcmp(head.data(), "data", 4) == 0) {
            // Samples ahead of their format, or in another format, end the search; no later chunk
            // is tried.
            if (!cdFormat) return std::nullopt;
            const std::uint64_t offset = at + 8;
            // The stated size is cut to what the file holds: with the samples at 44, a stated 1000
            // bytes in a file of 544 gives 500.
            return CdAudioData{offset, std::min<std::uint64_t>(size, fileBytes - offset)};
        }
        // A chunk of 5 bytes advances by 8 + 5 + 1 = 14. The sum is made in 64 bits, so a size
        // near 4 GiB cannot wrap and send the walk backwards.
        at += 8 + std::uint64_t{size} + (size & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

std::optional<CdAudioData> FindCdAudio(std::span<const std::uint8_t> header, std::uint64_t fileBytes) {
    return FindCdAudio(
        [header](std::uint64_t offset, std::span<std::uint8_t> into) {
            // The offset is compared first so that the subtraction cannot go below zero. The walk
            // itself is bounded by fileBytes, so the samples found may lie beyond these header
            // bytes.
            if (offset > header.size() || into.size() > header.size() - offset) return false;
            std::copy_n(header.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
            return true;
        },
        fileBytes);
}

bool IsWavFile(const std::filesystem::path& file) {
    const UniqueFd fd = OpenUserFile(file, nullptr, std::numeric_limits<std::size_t>::max());
    std::array<char, 12> head{};
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it is repeated until 12 are there; an early
    // end of file leaves got short and the answer is false.
    while (fd && got < head.size()) {
        const ssize_t n = ::read(fd.Get(), head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got == head.size() && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WAVE", 4) == 0;
}

std::optional<CdAudioData> FindCdAudio(const std::filesystem::path& file) {
    // A file named in a user's project: only a regular file, opened without blocking.
    const UniqueFd fd = OpenUserFile(file, nullptr, std::numeric_limits<std::size_t>::max());
    struct stat info {};
    if (!fd || ::fstat(fd.Get(), &info) != 0) return std::nullopt;
    // Fills the whole span or fails, as WavReadAt requires; reaching the end of the file early
    // counts as failure. pread takes its offset from the call, so no file position is kept between
    // reads.
    const auto read = [&fd](std::uint64_t offset, std::span<std::uint8_t> into) {
        std::size_t got = 0;
        while (got < into.size()) {
            const ssize_t n =
                ::pread(fd.Get(), into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    };
    return FindCdAudio(read, static_cast<std::uint64_t>(info.st_size));
}

}  // namespace brisquel::burnkit

#include "platform/burnkit/WavFormat.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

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

}  // namespace

std::optional<CdAudioData> FindCdAudio(std::span<const std::uint8_t> header, std::uint64_t fileBytes) {
    if (header.size() < 12 || std::memcmp(header.data(), "RIFF", 4) != 0 ||
        std::memcmp(header.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    bool cdFormat = false;
    std::uint64_t at = 12;
    while (at + 8 <= header.size()) {
        const std::uint32_t size = Le32(header, at + 4);
        if (std::memcmp(header.data() + at, "fmt ", 4) == 0) {
            if (size < 16 || at + 8 + 16 > header.size()) return std::nullopt;
            const auto fmt = header.subspan(at + 8);
            cdFormat = Le16(fmt, 0) == 1 && Le16(fmt, 2) == 2 && Le32(fmt, 4) == 44100 && Le16(fmt, 14) == 16;
        } else if (std::memcmp(header.data() + at, "data", 4) == 0) {
            if (!cdFormat) return std::nullopt;
            const std::uint64_t offset = at + 8;
            if (offset > fileBytes) return std::nullopt;
            return CdAudioData{offset, std::min<std::uint64_t>(size, fileBytes - offset)};
        }
        at += 8 + std::uint64_t{size} + (size & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

std::optional<CdAudioData> FindCdAudio(const std::filesystem::path& file) {
    // A file named in a user's project: only a regular file, opened without blocking.
    const UniqueFd fd = OpenUserFile(file, nullptr, std::numeric_limits<std::size_t>::max());
    struct stat info {};
    if (!fd || ::fstat(fd.Get(), &info) != 0) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    std::vector<std::uint8_t> header(static_cast<std::size_t>(std::min<std::uint64_t>(size, 64 * 1024)));
    std::size_t got = 0;
    while (got < header.size()) {
        const ssize_t n = ::read(fd.Get(), header.data() + got, header.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return FindCdAudio(header, size);
}

}  // namespace brisquel::burnkit

#include "platform/burnkit/WavFormat.h"

#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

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
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> header(static_cast<std::size_t>(std::min<std::uint64_t>(size, 64 * 1024)));
    if (!in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()))) {
        return std::nullopt;
    }
    return FindCdAudio(header, size);
}

}  // namespace brisquel::burnkit

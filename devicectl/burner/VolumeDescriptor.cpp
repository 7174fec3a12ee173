/*
 * Reads the label, size and a checksum serial of a data disc from its volume descriptors. The main
 * function pulls 2048-byte blocks through a caller's reader, takes the facts from the first
 * primary descriptor and lets a Joliet label replace the primary one at the end. The overload for
 * bytes in memory wraps them in such a reader, so both follow the same walk.
 */
#include "devicectl/burner/VolumeDescriptor.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rondelinectrl {

namespace {

constexpr unsigned kMaxDescriptors = 64;

// Drops NULs as well as spaces, so a field of padding alone becomes an empty label.
std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Three bytes are enough, since the caller passes 16-bit values only. U+00E9 takes the second
// branch and becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Joliet texts are UCS-2, big-endian; surrogates are not valid there and become '_'.
std::string FromUcs2(std::span<const std::uint8_t> bytes) {
    std::string text;
    // The i + 1 bound leaves out an odd last byte.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = (char32_t{bytes[i]} << 8) | bytes[i + 1];
        if (c == 0) break;
        if (c >= 0xD800 && c <= 0xDFFF) c = u'_';
        AppendUtf8(text, c);
    }
    return text;
}

bool IsJolietEscape(std::span<const std::uint8_t, 2048> d) {
    // These escape sequences mark the three Joliet levels; a supplementary descriptor without one
    // may use another character set, so its label is not read as UCS-2.
    return d[88] == '%' && d[89] == '/' && (d[90] == '@' || d[90] == 'C' || d[90] == 'E');
}

std::uint32_t Le32(std::span<const std::uint8_t, 2048> d, std::size_t at) {
    return std::uint32_t{d[at]} | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) |
           (std::uint32_t{d[at + 3]} << 24);
}

}  // namespace

std::optional<VolumeFacts> ReadVolumeDescriptors(const BlockReader& read, std::uint32_t sessionStart) {
    std::optional<VolumeFacts> facts;
    std::string jolietLabel;
    std::array<std::uint8_t, 2048> block{};
    for (unsigned i = 0; i < kMaxDescriptors; ++i) {
        // A failed read ends the walk but keeps the facts found so far.
        if (!read(sessionStart + 16 + i, block)) break;
        const std::span<const std::uint8_t, 2048> d(block);
        if (std::memcmp(&d[1], "CD001", 5) != 0) break;
        const std::uint8_t type = d[0];
        if (type == 255) break;
        if (type == 1 && !facts) {
            VolumeFacts primary;
            primary.label = TrimRight(std::string(reinterpret_cast<const char*>(&d[40]), 32));
            const std::uint32_t blockSize = std::uint32_t{d[128]} | (std::uint32_t{d[129]} << 8);
            // Le32 widens to 64 bits before the product, so large volumes do not overflow. 1000
            // blocks of 2048 give 2048000; a block size of 0 counts as 2048.
            primary.sizeBytes = std::uint64_t{Le32(d, 80)} * (blockSize ? blockSize : 2048);
            std::array<std::uint8_t, 4> sums{};
            // Byte b is added to sum b mod 4, each sum wrapping at 256, so bytes 0, 4, 8 and so on
            // end up in the serial's highest byte.
            for (std::size_t b = 0; b < d.size(); ++b)
                sums[b & 3] = static_cast<std::uint8_t>(sums[b & 3] + d[b]);
            primary.serial = (std::uint32_t{sums[0]} << 24) | (std::uint32_t{sums[1]} << 16) |
                             (std::uint32_t{sums[2]} << 8) | sums[3];
            facts = primary;
        } else if (type == 2 && IsJolietEscape(d) && jolietLabel.empty()) {
            // The field's 32 bytes hold at most 16 characters here, against 32 in the primary
            // label.
            jolietLabel = TrimRight(FromUcs2(d.subspan(40, 32)));
        }
    }
    // Applied after the loop, so the order of the descriptors does not matter; a Joliet label
    // without a primary descriptor yields nothing.
    if (facts && !jolietLabel.empty()) facts->label = jolietLabel;
    return facts;
}

std::optional<VolumeFacts> ReadVolumeDescriptors(std::span<const std::uint8_t> fromBlock16) {
    return ReadVolumeDescriptors([&](std::uint32_t address, std::span<std::uint8_t, 2048> block) {
        // An address below 16 wraps around here, and the next line refuses it before the offset is
        // used. Address 17 gives offset 2048.
        const std::uint64_t at = std::uint64_t{address - 16} * 2048;
        if (address < 16 || at + 2048 > fromBlock16.size()) return false;
        std::copy_n(fromBlock16.begin() + static_cast<std::ptrdiff_t>(at), 2048, block.begin());
        return true;
    });
}

}  // namespace rondelinectrl

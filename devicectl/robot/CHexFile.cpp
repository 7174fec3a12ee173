/*
 * Turns a big-endian section container into a flat memory image, or into the end address of that
 * image. Both results go through ParseSections, which checks the headers and the ranges of the
 * loaded sections before a byte is copied. The parsing functions are static and keep no state;
 * ReadFile and GetProgBound fetch an image by id and hand its bytes to them.
 */
#include "devicectl/robot/CHexFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rondelinectrl {

namespace {

constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;

// Does no range check: the caller must know that at + 3 lies inside. Bytes 00 01 02 03 give
// 0x00010203.
std::uint32_t Be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

std::uint16_t Be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// True when [offset, offset + size) lies inside a file of fileSize bytes.
bool Inside(std::uint64_t offset, std::uint64_t size, std::size_t fileSize) {
    // Subtracts instead of adding offset and size, so nothing can wrap; the first test keeps the
    // difference from going below zero. With 100 bytes, offset 90 and size 10 pass, size 11 fails.
    return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

CHexFile::CHexFile(FirmwareImages& images, Tracer trace) : images_(images), trace_(std::move(trace)) {}

void CHexFile::Trace(std::string_view name) const {
    if (trace_) trace_(name);
}

std::optional<CHexFile::Section> CHexFile::LoadSection(std::span<const std::uint8_t> image,
                                                       std::size_t headerOffset) {
    if (!Inside(headerOffset, kSectionHeaderSize, image.size())) return std::nullopt;
    const auto header = image.subspan(headerOffset, kSectionHeaderSize);
    Section section;
    if (header[0] == 0 && header[1] == 0 && header[2] == 0 && header[3] == 0) {
        const std::uint32_t nameOffset = Be32(header, 4);
        // The name offset counts from the start of the image, and the name ends at a zero byte or
        // at the end of the image.
        if (nameOffset >= image.size()) return std::nullopt;
        const auto rest = image.subspan(nameOffset);
        const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
        section.name.assign(rest.begin(), end);
    } else {
        // A name that fills all eight bytes has no terminator, so the search stops there.
        const auto end = std::find(header.begin(), header.begin() + 8, std::uint8_t{0});
        section.name.assign(header.begin(), end);
    }
    section.address = Be32(header, 8);
    section.size = Be32(header, 16);
    section.dataOffset = Be32(header, 20);
    section.lineNumbers = Be32(header, 28);
    section.lineCount = Be16(header, 34);
    section.flags = header[39];
    return section;
}

std::optional<std::vector<CHexFile::Section>> CHexFile::ParseSections(std::span<const std::uint8_t> image) {
    if (image.size() < kFileHeaderSize) return std::nullopt;
    const std::size_t count = Be16(image, 2);
    const std::size_t optional = Be16(image, 16);
    if (count > kMaxSections) return std::nullopt;
    // The optional header is skipped unread: with 28 bytes of it, the first section header is at
    // 48.
    const std::size_t first = kFileHeaderSize + optional;
    if (!Inside(first, count * kSectionHeaderSize, image.size())) return std::nullopt;
    std::vector<Section> sections;
    sections.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto section = LoadSection(image, first + i * kSectionHeaderSize);
        if (!section) return std::nullopt;
        // A section that is not loaded may carry any address or data offset without failing the
        // container.
        if (section->Loaded()) {
            if (!Inside(section->dataOffset, section->size, image.size())) return std::nullopt;
            // Also keeps address + size in ProgBound from overflowing.
            if (!Inside(section->address, section->size, kBufferSize)) return std::nullopt;
        }
        sections.push_back(std::move(*section));
    }
    return sections;
}

std::optional<std::size_t> CHexFile::LoadInto(std::span<const std::uint8_t> image,
                                              std::span<std::uint8_t> buffer) {
    const auto sections = ParseSections(image);
    if (!sections) return std::nullopt;
    std::size_t loaded = 0;
    for (const auto& section : *sections) {
        if (!section.Loaded()) continue;
        // The buffer may be shorter than kBufferSize. Failing here can leave earlier sections
        // already copied.
        if (!Inside(section.address, section.size, buffer.size())) return std::nullopt;
        // Where sections overlap, the later header wins.
        std::memcpy(buffer.data() + section.address, image.data() + section.dataOffset, section.size);
        ++loaded;
    }
    return loaded;
}

std::uint32_t CHexFile::ProgBound(std::span<const std::uint8_t> image) {
    const auto sections = ParseSections(image);
    // A section at 0x100 of size 0x20 raises this to 0x120.
    std::uint32_t bound = 1;
    if (!sections) return bound;
    for (const auto& section : *sections)
        if (section.Loaded()) bound = std::max(bound, section.address + section.size);
    return bound;
}

bool CHexFile::ReadFile(std::uint32_t id, std::span<std::uint8_t> buffer) {
    Trace("CHexFile::ReadFile");
    const auto image = images_.Load(id);
    if (!image) return false;
    // Parse first, copy after: a malformed container leaves the buffer as it was.
    std::vector<std::uint8_t> scratch(buffer.begin(), buffer.end());
    const auto loaded = LoadInto(*image, scratch);
    if (!loaded || *loaded == 0) return false;
    // The scratch began as a copy of the buffer, so gaps between sections keep the caller's fill.
    std::copy(scratch.begin(), scratch.end(), buffer.begin());
    return true;
}

std::uint32_t CHexFile::GetProgBound(std::uint32_t id) {
    Trace("CHexFile::GetProgBound");
    const auto image = images_.Load(id);
    return image ? ProgBound(*image) : 1;
}

}  // namespace rondelinectrl

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devicectl/robot/RobotUnitServices.h"

namespace rondelinectrl {

// Reader of the robot controller's firmware images: a section container (big-endian) whose
// loadable sections go into a 65,535-byte image buffer at their physical addresses.
//
// Container: a 20-byte file header (bytes 2-3 section count, 16-17 optional header size),
// then 40-byte section headers (0-7 name, or a name offset in 4-7 when 0-3 are zero; 8-11
// physical address; 16-19 size; 20-23 data offset; 39 low byte of the flags). A section is
// loaded when its flags' low byte is above 31 and its size is not 0. More than 256 sections,
// a header, name or data outside the file, or a loaded section outside the buffer make the
// container malformed, and nothing of it is loaded.
class CHexFile {
public:
    static constexpr std::size_t kBufferSize = 0xFFFF;
    static constexpr std::size_t kMaxSections = 256;

    struct Section {
        std::string name;
        std::uint32_t address = 0;
        std::uint32_t size = 0;
        std::uint32_t dataOffset = 0;
        std::uint32_t lineNumbers = 0;
        std::uint16_t lineCount = 0;
        std::uint8_t flags = 0;
        bool Loaded() const { return flags > 31 && size != 0; }
    };

    using Tracer = std::function<void(std::string_view)>;

    explicit CHexFile(FirmwareImages& images, Tracer trace = {});

    // Loads image id into buffer (kBufferSize bytes; the caller fills it with 0xFF first).
    // True when at least one section was loaded; false when the image is missing or
    // malformed (the buffer is then untouched).
    bool ReadFile(std::uint32_t id, std::span<std::uint8_t> buffer);
    // One more than the highest buffer address a loaded section of image id occupies; 1 when
    // none is loaded or the image is missing or malformed.
    std::uint32_t GetProgBound(std::uint32_t id);

    // The pure parts, over the bytes of an image.
    // Reads the section header at headerOffset; nothing when it or its name lies outside.
    static std::optional<Section> LoadSection(std::span<const std::uint8_t> image, std::size_t headerOffset);
    // Every section header, or nothing when the container is malformed.
    static std::optional<std::vector<Section>> ParseSections(std::span<const std::uint8_t> image);
    // Copies the loaded sections into buffer; the number copied, or nothing when malformed.
    static std::optional<std::size_t> LoadInto(std::span<const std::uint8_t> image,
                                               std::span<std::uint8_t> buffer);
    static std::uint32_t ProgBound(std::span<const std::uint8_t> image);

private:
    void Trace(std::string_view name) const;

    FirmwareImages& images_;
    Tracer trace_;
};

}  // namespace rondelinectrl

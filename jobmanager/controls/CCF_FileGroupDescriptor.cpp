/*
 * Writes the descriptor block for one shortcut file and reads blocks of any count that fits the
 * data. Store works from name_ and Load fills descriptors_, so a loaded block is not what Store
 * writes back.
 */
#include "jobmanager/controls/CCF_FileGroupDescriptor.h"

#include <algorithm>

namespace brisquel::controls {
namespace {

constexpr std::uint32_t kLinkUiAndFileSize = 0x8040;
constexpr std::size_t kSizeLowOffset = 68;

// Lowest byte first whatever the host's order: 0x8040 becomes 40 80 00 00.
void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::string CCF_FileGroupDescriptor::FileName(const Descriptor& descriptor) {
    const auto* begin = descriptor.data() + kNameOffset;
    const auto* end = std::find(begin, begin + kNameSize, std::uint8_t{0});
    return std::string(begin, end);
}

void CCF_FileGroupDescriptor::Store(archive::Writer& writer) const {
    // Without a NUL, find gives npos and min picks the full size.
    const std::string_view name(name_.data(), std::min(name_.size(), name_.find('\0')));
    if (name.empty()) {
        writer.WriteU32(0);
        return;
    }
    std::string fileName = std::string(name) + ".url";
    // At most 255 name bytes are kept: 255 + 4 for ".url" + 1 zero = 260.
    if (fileName.size() > kNameSize - 1) fileName = std::string(name.substr(0, kNameSize - 1 - 4)) + ".url";
    Descriptor descriptor{};
    PutU32(descriptor.data(), kLinkUiAndFileSize);
    PutU32(descriptor.data() + kSizeLowOffset, static_cast<std::uint32_t>(fileName.size() + 24));
    std::copy(fileName.begin(), fileName.end(), descriptor.begin() + kNameOffset);
    writer.WriteU32(1);
    writer.WriteBytes(descriptor);
}

bool CCF_FileGroupDescriptor::Load(archive::Reader& reader) {
    descriptors_.clear();
    const std::uint32_t count = reader.ReadU32();
    if (reader.Failed()) return false;
    // Dividing avoids the overflow that count * 332 could bring; 1000 bytes left allow 3
    // descriptors.
    if (count > reader.Remaining() / kDescriptorSize) {
        reader.Fail("file descriptors do not fit in the data");
        return false;
    }
    descriptors_.resize(count);
    for (Descriptor& descriptor : descriptors_) {
        const auto bytes = reader.ReadBytes(kDescriptorSize);
        std::copy(bytes.begin(), bytes.end(), descriptor.begin());
    }
    return true;
}

}  // namespace brisquel::controls

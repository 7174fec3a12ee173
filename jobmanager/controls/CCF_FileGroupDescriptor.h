#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jobmanager/controls/CCF_Data.h"

namespace brisquel::controls {

// A count and that many 332-byte file descriptors (flags, class id, size, point,
// attributes, three file times, size high and low, a 260-byte file name). Stored with one
// descriptor for an Internet shortcut named after the object's name.
class CCF_FileGroupDescriptor : public CCF_Data {
public:
    static constexpr std::size_t kDescriptorSize = 332;
    static constexpr std::size_t kNameOffset = 72;
    static constexpr std::size_t kNameSize = 260;
    using Descriptor = std::array<std::uint8_t, kDescriptorSize>;

    CCF_FileGroupDescriptor() = default;
    explicit CCF_FileGroupDescriptor(std::string_view name) : name_(name) {}

    void SetName(std::string_view name) { name_ = name; }
    const std::string& GetName() const { return name_; }
    // Only a named descriptor is worth offering: without a name there is no file.
    bool HasName() const { return !name_.empty(); }

    const std::vector<Descriptor>& Descriptors() const { return descriptors_; }
    // The file name of a descriptor, up to its first zero byte.
    static std::string FileName(const Descriptor& descriptor);

    // Count 1 and the descriptor: flags 0x8040, file name = name + ".url" (cut so that it
    // keeps its terminator within 260 bytes), size low = that name's length + 24. Without a
    // name, the count 0 and no descriptor, so the block never announces a missing record.
    void Store(archive::Writer& writer) const override;
    // Reads the count and the descriptors; fails, taking none, when they do not fit in the
    // data that is there.
    bool Load(archive::Reader& reader) override;

private:
    std::string name_;
    std::vector<Descriptor> descriptors_;
};

}  // namespace brisquel::controls

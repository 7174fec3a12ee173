#pragma once

#include <memory>
#include <string>

#include "platform/burnkit/BurnKit.h"
#include "platform/burnkit/StreamChecksums.h"

struct burn_source;
struct Iso_Image;

namespace brisquel::burnkit {

// A data tree on libisofs: ISO 9660 names (level 1 or 2), Joliet names when asked, Rock Ridge
// for Linux readers. A name that is already taken in its folder goes to the kit callback
// (number 3) to be renamed. BuildImage prepares the image stream; a write takes it (once)
// and records its checksums for the verification.
class IsoTree final : public KitTree {
public:
    IsoTree(KitCallback callback, void* context, bool level2, bool joliet);
    ~IsoTree() override;

    std::int32_t Add(const char* source, std::string_view name, std::uintptr_t parent, std::uintptr_t* node,
                     KitError& error) override;
    std::int32_t BuildImage(std::uint32_t startAddress, std::int32_t level, bool xa, std::string_view label,
                            std::string_view second, std::string_view third, KitError& error) override;
    std::int32_t GetLevel() const override { return level2_ ? 2 : 1; }
    std::uint64_t SizeBytes() const override { return size_; }

    bool Valid() const { return image_ != nullptr; }
    // The image stream for a write (null when not built or already taken).
    burn_source* TakeSource();
    // What the last write of the stream recorded.
    std::shared_ptr<StreamChecksums> Checksums() const { return checksums_; }

private:
    KitCallback callback_;
    void* context_;
    bool level2_;
    bool joliet_;
    Iso_Image* image_ = nullptr;
    burn_source* source_ = nullptr;
    std::uint64_t size_ = 0;
    std::shared_ptr<StreamChecksums> checksums_;
};

}  // namespace brisquel::burnkit

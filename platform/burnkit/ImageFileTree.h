#pragma once

#include <filesystem>

#include "platform/burnkit/BurnKit.h"

namespace brisquel::burnkit {

// A finished image file written as a data track (the DVD-video image made by genisoimage).
// The file is removed with the object.
class ImageFileTree final : public KitTree {
public:
    explicit ImageFileTree(std::filesystem::path file) : file_(std::move(file)) {}
    ~ImageFileTree() override;

    std::int32_t Add(const char*, std::string_view, std::uintptr_t, std::uintptr_t*,
                     KitError& error) override {
        return error.Set(kExceptionNotSupported, "An image file takes no files");
    }
    std::int32_t BuildImage(std::uint32_t, std::int32_t, bool, std::string_view, std::string_view,
                            std::string_view, KitError&) override {
        return kExceptionNone;
    }
    std::int32_t GetLevel() const override { return 2; }
    std::uint64_t SizeBytes() const override;
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace brisquel::burnkit

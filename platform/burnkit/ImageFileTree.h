#pragma once

#include <filesystem>

#include "platform/burnkit/BurnKit.h"
#include "platform/burnkit/SourceCheck.h"

namespace brisquel::burnkit {

// A finished image file written as a data track (the DVD-video image made by genisoimage).
// The file is removed with the object, and with it the private folder it was made in (when
// one is given).
class ImageFileTree final : public KitTree {
public:
    explicit ImageFileTree(std::filesystem::path file, std::filesystem::path privateFolder = {})
        : file_(std::move(file)), folder_(std::move(privateFolder)) {}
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
    // The pieces of the image that hold source files' bytes, held as the image is written
    // (CheckedFileSource); none by default.
    void HoldPieces(HeldPieces pieces) { pieces_ = std::move(pieces); }
    const HeldPieces& Pieces() const { return pieces_; }

private:
    std::filesystem::path file_;
    std::filesystem::path folder_;
    HeldPieces pieces_;
};

}  // namespace brisquel::burnkit

#pragma once

#include <string>
#include <string_view>

#include "jobmanager/controls/CCF_Data.h"

namespace brisquel::controls {

// One text. Stored as its bytes and four zero bytes; loaded in blocks of 260 bytes up to the
// first zero byte, so the same reader takes text that other programs put there with a
// single terminator.
class CCF_String : public CCF_Data {
public:
    CCF_String() = default;
    explicit CCF_String(std::string_view text) : text_(text) {}

    void SetText(std::string_view text) { text_ = text; }
    const std::string& GetText() const { return text_; }

    void Store(archive::Writer& writer) const override;
    // Reads until a zero byte or the end of the data; always succeeds. Bytes that are not
    // UTF-8 are taken as Windows-1252.
    bool Load(archive::Reader& reader) override;

private:
    std::string text_;
};

}  // namespace brisquel::controls

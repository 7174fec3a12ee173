/*
 * A pair of texts with getters but no setters: a caller either passes both to the constructor or
 * starts from an empty object and lets Load fill it from an archive.
 */
#pragma once

#include <string>
#include <string_view>

#include "jobmanager/controls/CCF_Data.h"

namespace brisquel::controls {

// Two texts, first and second, each an archive string.
class CCF_WebSite : public CCF_Data {
public:
    CCF_WebSite() = default;
    CCF_WebSite(std::string_view first, std::string_view second) : first_(first), second_(second) {}

    const std::string& GetFirst() const { return first_; }
    const std::string& GetSecond() const { return second_; }

    void Store(archive::Writer& writer) const override;
    bool Load(archive::Reader& reader) override;

private:
    std::string first_;
    std::string second_;
};

}  // namespace brisquel::controls

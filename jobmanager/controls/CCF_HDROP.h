#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jobmanager/controls/CCF_Data.h"

namespace brisquel::controls {

// A list of dropped file paths in the DROPFILES form: a 20-byte header (list offset 20, drop
// point, non-client flag, wide flag 0), each path followed by a zero byte, then one more
// zero byte. Linux programs get the same paths as text/uri-list from the list control.
class CCF_HDROP : public CCF_Data {
public:
    // Paths holding a NUL byte cannot be represented and are refused (false).
    bool AddPath(std::string_view path);
    void SetDropPoint(std::int32_t x, std::int32_t y, bool nonClient);

    const std::vector<std::string>& Paths() const { return paths_; }
    std::size_t Count() const { return paths_.size(); }

    void Store(archive::Writer& writer) const override;
    // Nothing of the system reads this layout back (dropped files arrive as URLs); reads
    // nothing and answers true.
    bool Load(archive::Reader& reader) override;

private:
    std::vector<std::string> paths_;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    bool nonClient_ = false;
};

}  // namespace brisquel::controls

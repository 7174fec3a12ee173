/*
 * Collects paths and a drop point and writes them as one DROPFILES block.
 */
#include "jobmanager/controls/CCF_HDROP.h"

namespace brisquel::controls {

bool CCF_HDROP::AddPath(std::string_view path) {
    // A NUL inside a path would end it early for whoever reads the list.
    if (path.find('\0') != std::string_view::npos) return false;
    paths_.emplace_back(path);
    return true;
}

void CCF_HDROP::SetDropPoint(std::int32_t x, std::int32_t y, bool nonClient) {
    x_ = x;
    y_ = y;
    nonClient_ = nonClient;
}

void CCF_HDROP::Store(archive::Writer& writer) const {
    writer.WriteU32(20);
    writer.WriteI32(x_);
    writer.WriteI32(y_);
    writer.WriteU32(nonClient_ ? 1 : 0);
    writer.WriteU32(0);
    for (const std::string& path : paths_) {
        writer.WriteBytes({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
        writer.WriteU8(0);
    }
    // The empty entry ends the list: "a" and "bc" become a 0 b c 0 0.
    writer.WriteU8(0);
}

bool CCF_HDROP::Load(archive::Reader&) {
    return true;
}

}  // namespace brisquel::controls

#pragma once

#include <cstdint>
#include <vector>

#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"

namespace brisquel::controls {

// One pane of the status bar: its id, style and width, and the image indexes of the small
// icons drawn before its text. Only id, style and width are archived.
class CStatusBarPane {
public:
    static constexpr const char* kClassName = "CStatusBarPane";

    std::uint32_t id = 0;
    std::uint32_t style = 0;
    std::int32_t width = 0;
    std::vector<int> images;

    void Store(archive::Writer& writer) const;
    bool Load(archive::Reader& reader);
};

}  // namespace brisquel::controls

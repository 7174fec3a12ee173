#pragma once

#include <cstdint>
#include <string>

#include "jobmanager/controls/CCF_Data.h"

namespace brisquel::controls {

// A 32-bit value and two texts; stored as the value, then second, then first.
class CCF_FolderType : public CCF_Data {
public:
    std::uint32_t value = 0;
    std::string first;
    std::string second;

    void Store(archive::Writer& writer) const override;
    bool Load(archive::Reader& reader) override;
};

}  // namespace brisquel::controls

/*
 * Carries one number through a drag as four bytes.
 */
#pragma once

#include <cstdint>

#include "jobmanager/controls/CCF_Data.h"

namespace brisquel::controls {

// One 32-bit value (0 when made).
class CCF_App : public CCF_Data {
public:
    std::uint32_t value = 0;

    void Store(archive::Writer& writer) const override { writer.WriteU32(value); }
    bool Load(archive::Reader& reader) override {
        // Assigned before the failure check, so a failed Load does not keep the old value.
        value = reader.ReadU32();
        return !reader.Failed();
    }
};

}  // namespace brisquel::controls

#pragma once

#include <array>
#include <cstdint>

#include "driver/core/Trace_Monitor.h"
#include "driver/formatter/DvDataRec.h"

namespace brisquel::core {

// The formatter-call trace ("MONHBP"): records every formatter call and the formatter
// record whenever its dumped fields changed since this monitor's last dump.
class Hbp_Trace_Monitor : public Trace_Monitor {
public:
    std::string_view Section_Name() const override { return "MONHBP"; }
    std::string_view Default_File() const override { return "monhbp.out"; }

    // Writes a "DVDATAREC" section when any field from dwBottomRasterLineNumber to
    // bEdgeDetect differs from the last dump of this monitor.
    void Dump_Record(const DVDATAREC& record);

private:
    // The compared fields, laid out as in the record; all zero before the first dump.
    std::array<uint32_t, 3> lastWords_{};
    std::array<uint16_t, 4> lastHalves_{};
    std::array<uint8_t, 19> lastBytes_{};
};

}  // namespace brisquel::core

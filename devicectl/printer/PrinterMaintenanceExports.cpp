// The exports of the unit printer's maintenance: nozzle check, cartridge change and
// alignment, and the closing of the driver's dialogs.

#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/UnitExport.h"

using namespace rondelinectrl;

// Each export finds the unit by its number and hands the call to that unit's printer. When
// UnitInUse gives none, the export returns the same value it passes to RunExport, here 0. Being
// noexcept, an export ends the process if an exception ever leaves it.
extern "C" int32_t dllCheckPrinterNozzels(int32_t device) noexcept {
    return RunExport("dllCheckPrinterNozzels", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->Printer().CheckPrinterNozzels() : 0;
    });
}

// Without a unit the answer is -1 instead of 0. Any `next` other than 0 counts as true, so 2 and
// -1 act like 1.
extern "C" int32_t dllChangeInkCartridges(int32_t device, int32_t next) noexcept {
    return RunExport("dllChangeInkCartridges", -1, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->Printer().ChangeInkCartridges(next != 0) : -1;
    });
}

// The four values and the bits are handed on as they come.
extern "C" int32_t dllSetPrinterAlignment(int32_t device, uint32_t align1, uint32_t align2, uint32_t align3,
                                          uint32_t align4, uint32_t cartridgeBits) noexcept {
    return RunExport("dllSetPrinterAlignment", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->Printer().SetPrinterAlignment(align1, align2, align3, align4, cartridgeBits) : 0;
    });
}

extern "C" int32_t dllClosePrinterAlignment(int32_t device) noexcept {
    return RunExport("dllClosePrinterAlignment", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->Printer().ClosePrinterAlignment() : 0;
    });
}

extern "C" int32_t dllCloseProperties(int32_t device) noexcept {
    return RunExport("dllCloseProperties", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->Printer().ClosePrinterProperties() : 0;
    });
}

// Has no result, so the caller cannot tell a missing unit from a printer without dialogs.
extern "C" void dllClosePrinterWarning(int32_t device) noexcept {
    RunExport("dllClosePrinterWarning", [&] {
        if (CPrinterData* unit = UnitInUse(device)) unit->Printer().ClosePrinterWarning();
    });
}

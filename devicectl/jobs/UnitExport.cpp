/*
 * Turns the caller's device and burner numbers into pointers to the live records, or null, with
 * each burner lookup passing the unit's checks first.
 */
#include "devicectl/jobs/UnitExport.h"

#include "devicectl/exports/ExportBoundary.h"

namespace rondelinectrl {

CPrinterData* UnitInUse(std::int32_t device) {
    if (!IsUnitIndex(device)) return nullptr;
    // The index check has to come first: the cast would turn -1 into a huge index.
    CPrinterData& unit = Units()[static_cast<std::size_t>(device)];
    return unit.Device() == device ? &unit : nullptr;
}

CDVDBurnerGrabber* BurnerInUse(std::int32_t device, std::int32_t burner) {
    CPrinterData* unit = UnitInUse(device);
    if (unit == nullptr || !IsBurnerIndex(burner)) return nullptr;
    return &unit->Burner(burner);
}

}  // namespace rondelinectrl

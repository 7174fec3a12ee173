// Exports of the start-up: the search for the units, their hand-out, the drive list and the
// external drive's entry in it.
#include "devicectl/burner/LibraryBurnKit.h"
#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/hardware/LibraryStartup.h"

using namespace rondelinectrl;

extern "C" int32_t dllGetFirstPrinter(uintptr_t context, int32_t systemWide, RobotCallbackRecord startup,
                                      DiscCallbackRecord disc) noexcept {
    return RunExport("dllGetFirstPrinter", 0, [&] {
        // Unit counts of 0 to 5 pass unchanged, while the StartupResult codes have the top bit set
        // and reach the caller as negative numbers: 0xFFFF0000 becomes -65536.
        return static_cast<int32_t>(LibraryStartup().GetFirstPrinter(context, systemWide, startup, disc));
    });
}

extern "C" int32_t dllGetNextPrinter(char* printerName, uint32_t printerNameCapacity, int32_t* driveType,
                                     uintptr_t context, RobotCallbackRecord robot) noexcept {
    return RunExport("dllGetNextPrinter", 0, [&] {
        std::string name;
        std::int32_t type = 0;
        // After the last unit the caller's buffer and driveType are left unwritten.
        if (!LibraryStartup().GetNextPrinter(&name, &type, context, robot)) return 0;
        CopyText(name, printerName, printerNameCapacity);
        SetOutput(driveType, type);
        return 1;
    });
}

extern "C" int32_t dllGetFirstDrive() noexcept {
    // The library has one drive cursor, so a call here also restarts a listing that another caller
    // has under way.
    return RunExport("dllGetFirstDrive", 0, [] { return LibraryStartup().Drives().First(); });
}

extern "C" int32_t dllGetNextDrive(char* driveName, uint32_t driveNameCapacity) noexcept {
    return RunExport("dllGetNextDrive", 0, [&] {
        std::string name;
        if (!LibraryStartup().Drives().Next(&name)) return 0;
        CopyText(name, driveName, driveNameCapacity);
        return 1;
    });
}

extern "C" uint32_t dllCreateExtDrive(int32_t driveEntry, uint32_t bufferSize) noexcept {
    return RunExport("dllCreateExtDrive", 0u, [&]() -> uint32_t {
        // An index outside the drive list ends the call before the external drive's burner is
        // touched.
        DriveEntry* entry = LibraryStartup().Drives().Entry(driveEntry);
        if (!entry) return 0;
        CDVDBurnerGrabber& burner = LibraryExternalDrive().Burner();
        // The burner gets a pointer into the drive table, not a copy; a later UpdateDriveIDs
        // rewrites that same record in place.
        burner.SetDriveRecord(driveEntry, &entry->record);
        // Size 0 asks for the release of the drive and reports 1, although nothing is created; the
        // record set above stays attached.
        if (bufferSize == 0) {
            burner.Destroy(0);
            return 1;
        }
        return burner.Create(bufferSize, 0) ? 1 : 0;
    });
}

// The disc-to-disc export: the source is the external drive on an entry of the start-up
// drive list.

#include "devicectl/burner/LibraryBurnKit.h"
#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/exports/LibraryApp.h"
#include "devicectl/hardware/LibraryStartup.h"
#include "devicectl/jobs/ExternalSourceDrive.h"
#include "devicectl/jobs/UnitExport.h"

using namespace rondelinectrl;

// sourceDrive is the drive-list entry of the external drive, imageFolder the grab target.
extern "C" uint32_t dllTwinplate(int32_t device, uintptr_t context, uint32_t bufferSize, int32_t sourceDrive,
                                 int32_t print, const char* imageFolder, int32_t quantity, int32_t continuous,
                                 int32_t testWrite, int32_t finalize, int32_t verifyAfter, int32_t verifyOnly,
                                 int32_t checkCapacity, int32_t isoLevel2, int32_t joliet, int32_t cdromXa,
                                 int32_t subchannelRepair, int32_t kiosk, int32_t ejectBadDiscs,
                                 int32_t safeGrabbing, RobotCallbackRecord robot,
                                 DiscCallbackRecord disc) noexcept {
    // The lambda captures the arguments by reference, which holds because the job runs to its end
    // inside this call.
    return RunExport("dllTwinplate", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        // An unknown or not yet set up unit gives 0, the same result as a failed job.
        if (unit == nullptr) return 0;
        TwinplateArguments arguments;
        BurnJobArguments& job = arguments.job;
        job.context = context;
        job.bufferSize = bufferSize;
        job.mode = 7;
        job.quantity = quantity;
        job.continuous = continuous != 0;
        // The values fill the burn options by position, so their order here must follow the order
        // of the members. All nine are the same integer type, and a swapped pair would still
        // compile.
        job.burn = {testWrite, finalize, verifyAfter, verifyOnly,      checkCapacity,
                    isoLevel2, joliet,   cdromXa,     subchannelRepair};
        job.kiosk = kiosk != 0;
        job.ejectBadDiscs = ejectBadDiscs != 0;
        job.safeGrabbing = safeGrabbing;
        job.robot = robot;
        job.disc = disc;
        arguments.sourceDrive = sourceDrive;
        arguments.print = print != 0;
        arguments.grabTarget = TextArgument(imageFolder);
        // The drive object lives in this stack frame, so the job must be done with it when
        // Twinplate returns. Its log lines go under the unit's own device index.
        ExternalSourceDrive source(
            LibraryExternalDrive(),
            [](std::int32_t entry) -> DriveRecord* {
                // An entry that is not in the drive list gives null. Otherwise the drive works on
                // the list's own record and not on a copy, so the list has to stay in place while
                // the job runs.
                DriveEntry* found = LibraryStartup().Drives().Entry(entry);
                return found ? &found->record : nullptr;
            },
            device, [device](std::string_view text) { LibraryApp().WriteEventLog(device, text); });
        return unit->Twinplate(arguments, source);
    });
}

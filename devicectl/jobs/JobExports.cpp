// The burn-and-print exports: each runs the job method of the unit's record on the caller's
// thread.

#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/UnitExport.h"

using namespace rondelinectrl;

// Turns flat C calls into calls on a unit's record: a device number picks the unit, loose integers
// and callback records are packed into one argument object, and the unit's job method gets it. The
// three entry points share that path and differ in what they pack: the DVD-Video one adds four
// texts, and the insert-and-print one carries no disc-writing options. The job's uint32_t result
// goes back unchanged, and 0 comes back when no unit is found. Being noexcept, these functions
// would end the process if an exception got past RunExport.
extern "C" uint32_t dllBurnAndPrint(int32_t device, uintptr_t context, uint32_t bufferSize, int32_t mode,
                                    int32_t quantity, int32_t continuous, int32_t testWrite, int32_t finalize,
                                    int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity,
                                    int32_t isoLevel2, int32_t joliet, int32_t cdromXa,
                                    int32_t subchannelRepair, int32_t kiosk, int32_t ejectBadDiscs,
                                    int32_t safeGrabbing, RobotCallbackRecord robot,
                                    DiscCallbackRecord disc) noexcept {
    // The lookup and the packing sit inside the lambda with the job itself, so whatever they throw
    // meets RunExport before the noexcept edge.
    return RunExport("dllBurnAndPrint", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        // Leaves before any argument is packed; the 0 equals the value handed to RunExport.
        if (unit == nullptr) return 0;
        // The braced flags are matched by position and are all int32_t, so swapping two of them
        // would still compile and quietly change the job.
        auto arguments = BurnArguments(context, bufferSize, mode, quantity, continuous,
                                       {testWrite, finalize, verifyAfter, verifyOnly, checkCapacity,
                                        isoLevel2, joliet, cdromXa, subchannelRepair},
                                       kiosk, ejectBadDiscs, safeGrabbing, robot, disc);
        return unit->BurnAndPrint(arguments);
    });
}

extern "C" uint32_t dllDVDVideoBurnAndPrint(int32_t device, uintptr_t context, uint32_t bufferSize,
                                            const char* videoFolder, const char* volumeLabel,
                                            const char* publisher, const char* application, int32_t quantity,
                                            int32_t continuous, int32_t testWrite, int32_t finalize,
                                            int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity,
                                            int32_t cdromXa, int32_t kiosk, int32_t ejectBadDiscs,
                                            int32_t safeGrabbing, RobotCallbackRecord robot,
                                            DiscCallbackRecord disc) noexcept {
    return RunExport("dllDVDVideoBurnAndPrint", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        // The caller has no mode parameter here: the mode is fixed at 1.
        auto arguments =
            BurnArguments(context, bufferSize, 1, quantity, continuous,
                          {testWrite, finalize, verifyAfter, verifyOnly, checkCapacity, cdromXa, 0, 0, 0},
                          kiosk, ejectBadDiscs, safeGrabbing, robot, disc);
        // The four texts travel beside the job arguments, in a local that lives until the job
        // method returns.
        const DvdVideoArguments source{TextArgument(videoFolder), TextArgument(volumeLabel),
                                       TextArgument(publisher), TextArgument(application)};
        return unit->DVDVideoBurnAndPrint(arguments, source);
    });
}

extern "C" uint32_t dllAutoInsertAndPrint(int32_t device, uintptr_t context, int32_t quantity,
                                          int32_t continuous, int32_t kiosk, int32_t ejectBadDiscs,
                                          RobotCallbackRecord robot, DiscCallbackRecord disc) noexcept {
    return RunExport("dllAutoInsertAndPrint", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        // Filled field by field rather than through BurnArguments; buffer size, mode and write
        // flags are not set here and stay as construction leaves them.
        BurnJobArguments arguments;
        arguments.context = context;
        arguments.quantity = quantity;
        // Any nonzero value counts as true, so both 1 and -1 switch it on; quantity is passed on
        // as given, with no range check here.
        arguments.continuous = continuous != 0;
        arguments.kiosk = kiosk != 0;
        arguments.ejectBadDiscs = ejectBadDiscs != 0;
        arguments.robot = robot;
        arguments.disc = disc;
        return unit->AutoInsertAndPrint(arguments);
    });
}

// The print-only and one-disc-at-a-time exports: each runs the job method of the unit's
// record on the caller's thread.

#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/UnitExport.h"

using namespace rondelinectrl;

// The C linkage keeps parameter types out of the exported name, so a changed parameter list would
// still be found by older callers and be misread. The signature, its order and its integer widths
// therefore have to stay as they are.
extern "C" uint32_t dllPrintOnly(int32_t device, uintptr_t context, int32_t quantity, int32_t continuous,
                                 int32_t kiosk, RobotCallbackRecord robot, DiscCallbackRecord disc) noexcept {
    // The function is noexcept, so an exception leaving it would end the process; that is why the
    // unit lookup and the job both sit inside the callable given to RunExport. The callable
    // captures the parameters by reference, which holds only while it runs before this function
    // returns.
    return RunExport("dllPrintOnly", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        // The job methods are members of the unit, so a missing one has to end the call before
        // anything is built. RunOneDisc also gives 0 for a failed or cancelled run, so 0 alone
        // does not tell a caller which happened.
        if (unit == nullptr) return 0;
        PrintOnlyArguments arguments;
        arguments.context = context;
        arguments.quantity = quantity;
        // Flags arrive as 32-bit integers and any nonzero value counts as set: 1, 2 and -1 all
        // become true. The quantity above is passed on unchanged, zero and negatives included.
        arguments.continuous = continuous != 0;
        arguments.kiosk = kiosk != 0;
        arguments.robot = robot;
        arguments.disc = disc;
        return unit->PrintOnly(arguments);
    });
}

// The mode is passed on unchecked; StartBurnByMode answers false for one it does not know.
extern "C" uint32_t dllBurnOnly(int32_t device, uintptr_t context, uint32_t bufferSize, int32_t mode,
                                int32_t quantity, int32_t continuous, int32_t testWrite, int32_t finalize,
                                int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity,
                                int32_t isoLevel2, int32_t joliet, int32_t cdromXa, int32_t subchannelRepair,
                                int32_t kiosk, int32_t ejectBadDiscs, int32_t safeGrabbing,
                                RobotCallbackRecord robot, DiscCallbackRecord disc) noexcept {
    return RunExport("dllBurnOnly", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        // The nine values in braces are told apart by position alone and all have the same type,
        // so swapping two would still compile and quietly change the burn.
        auto arguments = BurnArguments(context, bufferSize, mode, quantity, continuous,
                                       {testWrite, finalize, verifyAfter, verifyOnly, checkCapacity,
                                        isoLevel2, joliet, cdromXa, subchannelRepair},
                                       kiosk, ejectBadDiscs, safeGrabbing, robot, disc);
        return unit->BurnOnly(arguments);
    });
}

extern "C" uint32_t dllDVDVideoBurnOnly(int32_t device, uintptr_t context, uint32_t bufferSize,
                                        const char* videoFolder, const char* volumeLabel,
                                        const char* publisher, const char* application, int32_t quantity,
                                        int32_t continuous, int32_t testWrite, int32_t finalize,
                                        int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity,
                                        int32_t cdromXa, int32_t kiosk, int32_t ejectBadDiscs,
                                        int32_t safeGrabbing, RobotCallbackRecord robot,
                                        DiscCallbackRecord disc) noexcept {
    return RunExport("dllDVDVideoBurnOnly", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        // This export takes no mode from its caller, so the third argument is fixed at 1; what
        // goes on the disc travels separately in the source record.
        auto arguments =
            BurnArguments(context, bufferSize, 1, quantity, continuous,
                          {testWrite, finalize, verifyAfter, verifyOnly, checkCapacity, cdromXa, 0, 0, 0},
                          kiosk, ejectBadDiscs, safeGrabbing, robot, disc);
        const DvdVideoArguments source{TextArgument(videoFolder), TextArgument(volumeLabel),
                                       TextArgument(publisher), TextArgument(application)};
        return unit->DVDVideoBurnOnly(arguments, source);
    });
}

// ripMode is the no-grab flag, kiosk the eject-after flag.
extern "C" uint32_t dllRipDisc(int32_t device, uintptr_t context, uint32_t bufferSize, int32_t quantity,
                               int32_t continuous, int32_t ripMode, const char* imageFolder, int32_t kiosk,
                               int32_t safeGrabbing, RobotCallbackRecord robot,
                               DiscCallbackRecord disc) noexcept {
    return RunExport("dllRipDisc", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        // Members not assigned below keep their defaults, so the two stream values stay 0 for a
        // rip.
        OneDiscArguments arguments;
        arguments.job.context = context;
        arguments.job.bufferSize = bufferSize;
        arguments.job.quantity = quantity;
        arguments.job.continuous = continuous != 0;
        // Kept as an integer, unlike the flags around it: a caller's 2 arrives as 2, not as true.
        arguments.job.safeGrabbing = safeGrabbing;
        arguments.job.robot = robot;
        arguments.job.disc = disc;
        arguments.noGrab = ripMode != 0;
        // The member is a std::string, so the run holds its own text and not the caller's pointer.
        arguments.folder = TextArgument(imageFolder);
        // The flag goes here and not to job.kiosk, because a rip has no good or bad routing to
        // choose between: every disc goes the same way.
        arguments.ejectAfter = kiosk != 0;
        return unit->RipDisc(arguments);
    });
}

// verifyAfter and checkCapacity are the two stream values.
extern "C" uint32_t dllStreamDisc(int32_t device, uintptr_t context, uint32_t bufferSize, int32_t quantity,
                                  int32_t continuous, const char* path, int32_t verifyAfter,
                                  int32_t checkCapacity, int32_t kiosk, int32_t ejectBadDiscs,
                                  int32_t safeGrabbing, RobotCallbackRecord robot,
                                  DiscCallbackRecord disc) noexcept {
    return RunExport("dllStreamDisc", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        // The rip's own switches, noGrab and ejectAfter, are left false; a stream is routed by
        // job.kiosk and job.ejectBadDiscs instead.
        OneDiscArguments arguments;
        arguments.job.context = context;
        arguments.job.bufferSize = bufferSize;
        arguments.job.quantity = quantity;
        arguments.job.continuous = continuous != 0;
        arguments.job.kiosk = kiosk != 0;
        arguments.job.ejectBadDiscs = ejectBadDiscs != 0;
        arguments.job.safeGrabbing = safeGrabbing;
        arguments.job.robot = robot;
        arguments.job.disc = disc;
        // The rip's folder member is reused here for the path of a single image.
        arguments.folder = TextArgument(path);
        // Both stream values pass through as integers, so a value other than 0 or 1 reaches the
        // job as given.
        arguments.streamValue1 = verifyAfter;
        arguments.streamValue2 = checkCapacity;
        return unit->StreamDisc(arguments);
    });
}

extern "C" uint32_t dllAutoInsert(int32_t device, uintptr_t context, int32_t quantity, int32_t continuous,
                                  int32_t kiosk, int32_t ejectBadDiscs, RobotCallbackRecord robot,
                                  DiscCallbackRecord disc) noexcept {
    return RunExport("dllAutoInsert", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        // The plain burn record is enough, as there is no folder or stream value to carry. No
        // buffer size is taken either; the pipelined auto-insert likewise ignores the caller's and
        // uses 1.
        BurnJobArguments arguments;
        arguments.context = context;
        arguments.quantity = quantity;
        arguments.continuous = continuous != 0;
        arguments.kiosk = kiosk != 0;
        arguments.ejectBadDiscs = ejectBadDiscs != 0;
        arguments.robot = robot;
        arguments.disc = disc;
        return unit->AutoInsert(arguments);
    });
}

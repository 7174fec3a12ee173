// The idle step and maintenance exports: each runs the method of the unit's record on the
// caller's thread.

#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/CPrinterData.h"

using namespace rondelinectrl;

namespace {

CPrinterData& Unit(int32_t device) {
    return Units()[static_cast<std::size_t>(device)];
}

}  // namespace

extern "C" uint32_t dllIdle(int32_t device, uintptr_t context, RobotCallbackRecord robot) noexcept {
    return RunExport("dllIdle", 0u, [&]() -> uint32_t {
        if (!IsUnitIndex(device)) return 0;
        return Unit(device).Idle(context, robot);
    });
}

extern "C" uint32_t dllCancelPrint(int32_t device, uintptr_t context, RobotCallbackRecord robot) noexcept {
    return RunExport("dllCancelPrint", 0u, [&]() -> uint32_t {
        if (IsUnitIndex(device)) Unit(device).CancelPrint(context, robot);
        return 0;
    });
}

extern "C" int32_t dllCalibrate(int32_t device, uintptr_t context, RobotCallbackRecord robot,
                                DiscCallbackRecord disc) noexcept {
    return RunExport("dllCalibrate", 0, [&]() -> int32_t {
        if (!IsUnitIndex(device)) return 0;
        return Unit(device).Calibrate(context, robot, disc);
    });
}

extern "C" int32_t dllCalibrateMedia(int32_t device, uintptr_t context, RobotCallbackRecord robot) noexcept {
    return RunExport("dllCalibrateMedia", 0, [&]() -> int32_t {
        if (!IsUnitIndex(device)) return 0;
        return Unit(device).CalibrateMedia(context, robot);
    });
}

extern "C" uint32_t dllChangeInkManual(int32_t device, uintptr_t context,
                                       RobotCallbackRecord robot) noexcept {
    return RunExport("dllChangeInkManual", 0u, [&]() -> uint32_t {
        if (!IsUnitIndex(device)) return 0;
        return Unit(device).ChangeInkManual(context, robot);
    });
}

// The reset reconnects first: a robot worker that a cancelled wait left running is waited
// for, and a link lost in the failed job is opened again.
extern "C" uint32_t dllResetMachine(int32_t device, uintptr_t context, int32_t closeTray,
                                    RobotCallbackRecord robot, DiscCallbackRecord disc) noexcept {
    return RunExport("dllResetMachine", 0u, [&]() -> uint32_t {
        if (!IsUnitIndex(device)) return 0;
        CPrinterData& unit = Unit(device);
        unit.ReConnect();
        return unit.ResetMachine(context, closeTray, robot, disc);
    });
}

// The exports of a unit's robot link: tray commands, status, actions and waits, the
// controller's settings, counters and firmware. Each works on a unit in use; any other index
// gives the failure result and touches nothing.

#include <algorithm>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/UnitExport.h"

using namespace rondelinectrl;

namespace {

// Results of a unit that is not there: the link-lost word where a status or worker result is
// expected, and for a firmware request the result of a controller whose loader never answered.
constexpr std::uint32_t kNoStatus = RobotResult::LinkLost;
// Also the value handed to RunExport in dllUpdateFirmware, so it stands in two places there. It is
// 256 and not 0, so a caller that tests for zero doesn't mistake an absent unit for a zero result.
constexpr std::uint32_t kNoLoader = 0x100;

}  // namespace

// Only begins the tray command; dllTrayFinish gives its outcome. The reset keeps the same order on
// the robot: LoadStart, then TrayFinish, and the arm moves only after that.
extern "C" int32_t dllLoadStart(int32_t device) noexcept {
    // The failure result is written twice in these exports, here as an argument and again in the
    // lambda's branch for an absent unit. Change both together, or callers get two different
    // failure values.
    return RunExport("dllLoadStart", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->LoadStart() : 0;
    });
}

// The counterpart of dllLoadStart, completed by dllTrayFinish in the same way. A 0 is also what an
// index without a unit in use gives.
extern "C" int32_t dllEjectStart(int32_t device) noexcept {
    return RunExport("dllEjectStart", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->EjectStart() : 0;
    });
}

extern "C" uint32_t dllTrayFinish(int32_t device) noexcept {
    return RunExport("dllTrayFinish", kNoStatus, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->TrayFinish() : kNoStatus;
    });
}

// An absent unit must not give 0 here: read as status bits, 0 would mean no disc on the arm and
// none on the printer tray. The callback record is passed by value, so its layout is part of the
// interface that callers are built against.
extern "C" uint32_t dllGetStatus(int32_t device, uintptr_t context, RobotCallbackRecord robot) noexcept {
    return RunExport("dllGetStatus", kNoStatus, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->GetStatus(context, robot) : kNoStatus;
    });
}

// Returns nothing, so a caller can't learn from the call itself that the index had no unit. The
// action word carries the action and its flags together, as ActionWord builds it for the reset.
extern "C" void dllAction(int32_t device, uintptr_t context, uint32_t action,
                          RobotCallbackRecord robot) noexcept {
    RunExport("dllAction", [&] {
        if (CPrinterData* unit = UnitInUse(device)) unit->Action(context, action, robot);
    });
}

extern "C" void dllWait(int32_t device, uintptr_t context, RobotCallbackRecord robot) noexcept {
    RunExport("dllWait", [&] {
        // Robot().Wait takes the record before the context, the reverse of this export's own
        // parameters.
        if (CPrinterData* unit = UnitInUse(device)) unit->Robot().Wait(robot, context);
    });
}

extern "C" int32_t dllPark(int32_t device, uintptr_t context, RobotCallbackRecord robot) noexcept {
    return RunExport("dllPark", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        // Park takes no record, so the caller's record and context must be set first; in the other
        // order Park would start with whatever was set before.
        unit->Robot().SetCallback(robot, context);
        return unit->Robot().Park();
    });
}

extern "C" uint32_t dllReConnect(int32_t device) noexcept {
    return RunExport("dllReConnect", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->ReConnect() : 0;
    });
}

// The value is one kept from earlier work, so by itself it doesn't prove that the latest action
// started; ResetAct checks the start separately for that reason.
extern "C" uint32_t dllGetLastRetVal(int32_t device) noexcept {
    return RunExport("dllGetLastRetVal", kNoStatus, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->GetLastRetVal() : kNoStatus;
    });
}

extern "C" uint32_t dllGetLastError(int32_t device, char* text, uint32_t textCapacity) noexcept {
    return RunExport("dllGetLastError", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        // With no unit the result is 0 and the buffer is left as it was, so its content means
        // nothing then.
        return unit ? unit->Frames().Robot().CopyLastError(text, textCapacity) : 0;
    });
}

extern "C" uint32_t dllEnableBuzzer(int32_t device, int32_t state) noexcept {
    return RunExport("dllEnableBuzzer", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        // Only the low byte of the state goes on: 256 becomes 0 and -1 becomes 255.
        return unit ? unit->Robot().EnableBuzzer(static_cast<std::uint8_t>(state)) : 0;
    });
}

// The three counters as "%08x %08x %08x" into the caller's buffer; the result is the text's
// whole length (a result at or above the capacity means the text was cut), 0 for no text.
extern "C" uint32_t dllGetDeviceInfo(int32_t device, char* text, uint32_t textCapacity) noexcept {
    return RunExport("dllGetDeviceInfo", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        const std::string info = unit->Robot().GetDeviceInfo();
        CopyText(info, text, textCapacity);
        // Three groups of eight digits and two spaces make 26 characters, so a buffer of 26 gets a
        // cut text and 27 leaves room for the terminator.
        return static_cast<uint32_t>(info.size());
    });
}

extern "C" int32_t dllGetSettings(int32_t device, uint8_t* y1Offset, uint8_t* y2Offset, uint8_t* y3Offset,
                                  uint8_t* printOffset, uint8_t* discOffset, uint8_t* pickOffset,
                                  uint8_t* printDetectMode, uint32_t* value16) noexcept {
    return RunExport("dllGetSettings", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        RobotSettings settings;
        // A failed read leaves before the first output is written, so the caller's variables keep
        // their old values.
        if (unit->Robot().GetSettings(&settings) == 0) return 0;
        // The order here is the byte order in RobotSettings and must match the values array in
        // dllSetSettings; swapping two entries in one of them would exchange those settings on a
        // read followed by a write.
        uint8_t* outputs[] = {y1Offset,   y2Offset,   y3Offset,       printOffset,
                              discOffset, pickOffset, printDetectMode};
        // The bound is the size of settings.bytes, so a byte added there needs a pointer in
        // outputs too, or the loop reads past its end.
        for (std::size_t i = 0; i < settings.bytes.size(); ++i) SetOutput(outputs[i], settings.bytes[i]);
        SetOutput(value16, settings.value16);
        return 1;
    });
}

// Writes the whole set at once. To change one setting, read the others with dllGetSettings first
// and pass them back.
extern "C" int32_t dllSetSettings(int32_t device, uint32_t y1Offset, uint32_t y2Offset, uint32_t y3Offset,
                                  uint32_t printOffset, uint32_t discOffset, uint32_t pickOffset,
                                  uint32_t printDetectMode, uint32_t value16) noexcept {
    return RunExport("dllSetSettings", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        RobotSettings settings;
        const uint32_t values[] = {y1Offset,   y2Offset,   y3Offset,       printOffset,
                                   discOffset, pickOffset, printDetectMode};
        // Each value is cut to its low byte without a range check: 300 is stored as 44.
        std::transform(std::begin(values), std::end(values), settings.bytes.begin(),
                       [](uint32_t value) { return static_cast<std::uint8_t>(value); });
        settings.value16 = value16;
        return unit->Robot().SetSettings(settings);
    });
}

// An absent unit gives -1, which is non-zero: a caller that tests only for non-zero would take it
// for a positive answer.
extern "C" int32_t dllTestCDDetect(int32_t device) noexcept {
    return RunExport("dllTestCDDetect", -1, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->Robot().TestCDDetect() : -1;
    });
}

// As in dllTestCDDetect, -1 is the absent unit's result, while dllClearInk uses 0 for it.
extern "C" int32_t dllCheckInk(int32_t device) noexcept {
    return RunExport("dllCheckInk", -1, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->Robot().CheckInk() : -1;
    });
}

extern "C" int32_t dllClearInk(int32_t device) noexcept {
    return RunExport("dllClearInk", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->Robot().ClearInk() : 0;
    });
}

extern "C" uint32_t dllOpenInk(int32_t device) noexcept {
    return RunExport("dllOpenInk", 0u, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->OpenInk() : 0;
    });
}

// Takes no context, unlike the other exports here that take a callback record.
extern "C" uint32_t dllUpdateFirmware(int32_t device, RobotCallbackRecord robot) noexcept {
    return RunExport("dllUpdateFirmware", kNoLoader, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->Robot().RunFirmwareUpdate(robot) : kNoLoader;
    });
}

// The one export that writes no trace line: the job manager asks it with every progress
// update of its drive bars.
extern "C" int32_t dllGetDriveCount(int32_t device) noexcept {
    return GuardExport(0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        // A result of 0 doesn't tell a unit without burners from an index that has no unit in use.
        return unit ? unit->BurnerCount() : 0;
    });
}

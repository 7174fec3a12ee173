#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "devicectl/exports/CallbackRecord.h"

class CRondelineDLL;

namespace brisquel {
class Clock;
class TraceWriter;
}  // namespace brisquel

namespace brisquel::jobmanager {

class EventSink;
class RunSettings;

// The main dialog's copies of "Kiosk", "EjectBadDiscs" and "EnableSafeGrabbing", read at
// start-up and passed to the job functions. The Properties dialog may change them while other
// units' workers read them, so each value is atomic.
struct RunOptions {
    std::atomic<std::int32_t> kiosk{0};
    std::atomic<std::int32_t> ejectBadDiscs{0};
    std::atomic<std::int32_t> safeGrabbing{0};

    RunOptions() = default;
    RunOptions(std::int32_t kioskValue, std::int32_t ejectBadDiscsValue, std::int32_t safeGrabbingValue)
        : kiosk(kioskValue), ejectBadDiscs(ejectBadDiscsValue), safeGrabbing(safeGrabbingValue) {}
    RunOptions(const RunOptions& other) { *this = other; }
    RunOptions& operator=(const RunOptions& other) {
        kiosk = other.kiosk.load();
        ejectBadDiscs = other.ejectBadDiscs.load();
        safeGrabbing = other.safeGrabbing.load();
        return *this;
    }
};

// The two callback records every library call of a run passes: the unit events and the
// disc events of the main dialog (the device callbacks fill them), and the library's event log
// the run writes its own lines to (may be empty).
struct RunCallbacks {
    RobotCallbackRecord robot;
    DiscCallbackRecord disc;
    std::function<void(int device, std::string_view text)> logEvent;
};

// What a worker uses besides the flags and the queue. Everything here outlives every worker
// (the supervisor joins its workers before it goes). trace may be null.
struct RunEnvironment {
    CRondelineDLL& dll;
    Clock& clock;
    EventSink& sink;
    RunSettings& settings;
    TraceWriter* trace = nullptr;
    RunOptions options;
    RunCallbacks callbacks;
};

}  // namespace brisquel::jobmanager

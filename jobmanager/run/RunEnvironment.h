#pragma once

#include <cstdint>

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
// start-up and passed to the job functions.
struct RunOptions {
    std::int32_t kiosk = 0;
    std::int32_t ejectBadDiscs = 0;
    std::int32_t safeGrabbing = 0;
};

// The two callback records every library call of a run passes: the unit events and the
// disc events of the main dialog (the device callbacks fill them).
struct RunCallbacks {
    RobotCallbackRecord robot;
    DiscCallbackRecord disc;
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

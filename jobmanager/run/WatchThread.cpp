/*
 * Keeps an idle unit polled on its own thread until the run state becomes 0, which is tested only
 * between rounds.
 */
#include "jobmanager/run/WatchThread.h"

#include <chrono>

#include "common/Clock.h"
#include "common/TraceWriter.h"
#include "jobmanager/binding/CRondelineDLL.h"

namespace brisquel::jobmanager {

void RunWatchThread(const RunEnvironment& env, RunFlags& flags, int unit) {
    if (env.trace) env.trace->Write("CSpindlecastDlg::RunWatchThread");
    // A stop leaves this flag at 1, which would cut the new thread's idle calls short.
    flags.cancel[unit] = 0;
    while (flags.runState[unit] != kRunIdle) {
        env.dll.dllIdle(unit, 0, env.callbacks.robot);
        env.clock.SleepFor(std::chrono::milliseconds(500));
    }
}

}  // namespace brisquel::jobmanager

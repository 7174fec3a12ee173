#pragma once

#include "jobmanager/run/RunEnvironment.h"
#include "jobmanager/run/RunFlags.h"

namespace brisquel::jobmanager {

// The body of a unit's watch thread: clears the unit's cancel flag, then calls dllIdle
// (unit, context 0, the robot record) every 500 ms of env.clock while the unit's run state is
// not 0, ignoring its result. The stopper sets the run state to 0 and the cancel flag to 1,
// which also makes a long idle call end early through the callbacks.
void RunWatchThread(const RunEnvironment& env, RunFlags& flags, int unit);

}  // namespace brisquel::jobmanager

#pragma once

#include "jobmanager/run/RunEnvironment.h"
#include "jobmanager/run/RunFlags.h"

namespace brisquel::jobmanager {

class RunUi;
class UnitQueue;

// The body of a unit's go thread: runs the unit's queue once.
//
// Resets the unit (dllResetMachine flag 0; "Unable to reset unit!" ends the run) and sets
// the first burner's speeds from "Settings". Then one pass per row that the queue held at
// the start, each on row 0, while the run state is not 0: a disabled row only rotates to the
// end; an enabled row becomes the running row, its job runs on a copy of its record (the
// job context; FailedDiscs starts at 0) and the copy's FailedDiscs goes back into that
// record; the row then rotates to the end (its Enable box cleared when "Queue" is on).
//  - a row GO did not check and read as it is now (ticked, or its kind or file changed in the
//    job panel, after GO) is checked and read at its start as GO checks a row
//    (CheckAndReadRow); a refusal shows GO's message for it and ends the run there, the row
//    in place and nothing of it run. A row GO read runs from GO's reading.
//  - a job result 0: the unit is reset with flag 1 and the job counts as cancelled (-1);
//    "Unable to clear canceled job!" when that reset fails, which ends the run.
//  - a JobMode outside 0..9 calls nothing and counts as cancelled.
//  - the link-lost result counts as cancelled and ends the run (the row keeps its place).
//  - an audio or mixed job burns its album as it was read (JobRecord::ProjectReadAtGo); one
//    without a reading (an empty project path) ends the run before the call: "Audio Project
//    File is Invalid." / "Mixed Project File is Invalid.". The file is not read again.
//  - no row 0, or a row 0 without a record, ends the run.
// A run that ends early leaves the row in place without progress bar or running mark.
//
// queue (null: none) and ui are used only on the GUI thread, through env.sink; messages are
// posted. Returns when the run is over; the caller hands the button back and restarts the
// watch thread.
void RunGoThread(const RunEnvironment& env, RunFlags& flags, int unit, UnitQueue* queue, RunUi& ui);

}  // namespace brisquel::jobmanager

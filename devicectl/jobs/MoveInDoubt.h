#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "devicectl/jobs/ActionByte.h"

namespace rondelinectrl {

class JobEngine;

// What a job does after a move the robot may not have done.
enum class Settled {
    GoOn,      // the move is done (or was not in doubt): the job goes on with its result
    JobEnds,   // the user ended the job, or nobody could be asked (jobResult holds the result)
    UnitLost,  // the unit stopped answering while it was read (jobResult holds the result)
};

// After a move the robot may not have done (JobRobot::LastActionInDoubt: its byte was not
// acknowledged, or it went on after Continue on a unit error), no job may burn, count or move
// again on trust: a disc left where it was would be burned twice, counted where it is not, or
// have another dropped onto it. So the unit is read: the printer tray and the arm from the
// robot's status after the printer tray closes, burner 0's tray by closing it and asking the
// drive (it stays closed; the next move into it opens it through the tray gate).
//
// - The move reads as done: the job goes on with moveResult.
// - It reads as not done (its disc still where it was taken from): the move is sent again,
//   up to kMoveRedoes times, and the new one is judged the same way; moveResult becomes its
//   result (an empty pick included, which the job handles as after any pick).
// - The unit cannot tell (the disc at neither end, a tray that cannot be read, or still not
//   done after the redoes): the user is asked with the unit error question of that move
//   (kind 41, then 42 to 44), and the unit is read again after Continue. Without a robot
//   record nobody can answer: the job ends.
// Each of these is said once in the event log.
//
// A move sent again that takes a blank passes the blank gate (JobEngine::ActOnce). Once the gate
// has refused the move's blank, there or at the robot's Continue (BlankRefusedInMove), no blank
// is taken: a swap is read, and sent again, as its take-out alone (BurnerToPrinter), any other
// move is left as it is, and moveResult becomes RobotResult::InputEmpty (GoOn), so the job goes
// on as after an empty pick and its basket switch gives the refusal.
//
// A move the robot reported done is in doubt too when the unit shows otherwise: its own end
// status shows the arm still holding the disc it was to put down (or holding none after a
// pick it was to hold), or the printer still holding the label a print was to print; and the
// take-out of a burned disc to the printer tray (a swap, action 13) is checked on the
// printer tray before anything burns or prints, as is a disc sent from it to the eject ramp
// (action 20) before another is put there.
//
// A disc on the printer tray with a print held is read for what it is: `heldIsLabel` says
// whether the print the printer holds is the disc's own label (by its spooler job; unset:
// nothing else can be held). The disc's label held: the disc is unprinted and the print is
// sent again; anything else held: the disc may be printed already and is never printed again
// on trust (the user is asked).
Settled SettleMoveInDoubt(JobEngine& engine, ActionByte move, std::uint32_t flags, std::uint32_t& moveResult,
                          std::uint32_t& jobResult, const std::function<bool()>& heldIsLabel = {});

// A move the robot reported done that cannot be seen done without a cost of its own (a tray
// closed only to look), read where the next step contradicts it: a burner that still holds
// a disc when a blank is due, a burner with no disc after a blank was put in, an empty
// printer tray after a pick onto it. `unitShows` says what the unit showed, for the event
// log and the question. The unit is read (as above); a move read as not done is sent again
// up to kMoveRedoes times, each redo read at once; still not done, the user is asked once
// with the move's unit error question, its place the one the disc is still at; after
// Continue the unit is read once more and, still not done, the job ends with that said in
// the event log. A redo that finds its basket empty gives that pick's result (GoOn), for the
// job to handle as after any pick.
Settled SettleContradictedMove(JobEngine& engine, ActionByte move, std::uint32_t flags,
                               std::string_view unitShows, std::uint32_t& moveResult,
                               std::uint32_t& jobResult);

inline constexpr int kMoveRedoes = 2;

}  // namespace rondelinectrl

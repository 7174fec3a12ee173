#pragma once

#include <cstdint>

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
Settled SettleMoveInDoubt(JobEngine& engine, ActionByte move, std::uint32_t flags, std::uint32_t& moveResult,
                          std::uint32_t& jobResult);

inline constexpr int kMoveRedoes = 2;

}  // namespace rondelinectrl

#pragma once

#include <cstdint>
#include <string>

#include "devicectl/jobs/JobArguments.h"
#include "devicectl/jobs/JobEngine.h"

namespace rondelinectrl {

// What burner 0 does with each disc of a one-disc-at-a-time run.
enum class OneDiscWork { Burn, DvdVideo, Rip, Stream, AutoInsert };

// The arguments of a one-disc-at-a-time run: the core list of the burn jobs (a job uses
// the part its export takes) and what the rip, stream and DVD-video work need besides.
struct OneDiscArguments {
    BurnJobArguments job;
    DvdVideoArguments dvd;
    std::string folder;             // rip: output folder; stream: the path of the streamed image
    bool noGrab = false;            // rip: move the discs through burner 0 without reading them
    bool ejectAfter = false;        // rip: every disc goes to the eject ramp (the only routing of a rip)
    std::int32_t streamValue1 = 0;  // verify after
    std::int32_t streamValue2 = 0;  // check capacity
};

// One disc at a time: each disc is picked and held while burner 0's tray opens, put into
// burner 0, worked there and taken out before the next pick; nothing is printed.
// 1 completed, 0 failed or cancelled, 0x80000000 robot link lost in a dialogue.
std::uint32_t RunOneDisc(JobEngine& engine, const OneDiscArguments& arguments, OneDiscWork work);

// Starts the burn of the job's mode on burner 0 (with the mode's question event when a disc
// record is set): false when the mode is unknown or the caller answered 0.
bool StartBurnByMode(JobEngine& engine, const BurnJobArguments& arguments);

}  // namespace rondelinectrl

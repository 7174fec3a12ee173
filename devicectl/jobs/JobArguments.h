#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devicectl/exports/CallbackRecord.h"

namespace rondelinectrl {

// The arguments of a pipelined burn-and-print job (and of the jobs that share its list).
struct BurnJobArguments {
    std::uintptr_t context = 0;
    std::uint32_t bufferSize = 0;  // 0: no burner, the job fails at once
    std::int32_t mode = 1;         // 1 file, 2 tree, 3 audio, 4 mixed, 7 tracks set by disc to disc
    std::int32_t quantity = 0;
    bool continuous = false;
    // B1 test write, B2 finalize, B3 verify after, B4 verify only, B5 check capacity,
    // B6 and B7 the second and third tree values, B8 the XA flag of a tree, B9 the
    // disc-at-once option. The DVD-video job uses B1 to B5 (its sixth value is not used).
    std::array<std::int32_t, 9> burn{};
    bool kiosk = false;
    bool ejectBadDiscs = false;
    std::int32_t safeGrabbing = 0;
    RobotCallbackRecord robot;
    DiscCallbackRecord disc;
};

// The arguments as the burn exports pass them in: the burn-and-print and burn-only forms of
// the file, tree, audio and mixed jobs, and (mode 1, B6 the XA flag) of the DVD-video jobs.
inline BurnJobArguments BurnArguments(std::uintptr_t context, std::uint32_t bufferSize, std::int32_t mode,
                                      std::int32_t quantity, std::int32_t continuous,
                                      const std::array<std::int32_t, 9>& burn, std::int32_t kiosk,
                                      std::int32_t ejectBadDiscs, std::int32_t safeGrabbing,
                                      RobotCallbackRecord robot, DiscCallbackRecord disc) {
    BurnJobArguments arguments;
    arguments.context = context;
    arguments.bufferSize = bufferSize;
    arguments.mode = mode;
    arguments.quantity = quantity;
    arguments.continuous = continuous != 0;
    arguments.burn = burn;
    arguments.kiosk = kiosk != 0;
    arguments.ejectBadDiscs = ejectBadDiscs != 0;
    arguments.safeGrabbing = safeGrabbing;
    arguments.robot = robot;
    arguments.disc = disc;
    return arguments;
}

// The DVD-video job's four source strings.
struct DvdVideoArguments {
    std::string folder;
    std::string label;
    std::string publisher;
    std::string application;
};

// The values of a burn start on one burner (the burn set-up, and the tree set-up of the
// tree and mixed burns).
struct BurnStartValues {
    int ejectAfter = 0;
    int testWrite = 0;
    int leaveOpen = 0;
    int verifyAfter = 0;
    int verifyOnly = 0;
    int checkCapacity = 0;
    int discAtOnceOption = 0;
    int safeReadingFixed = 0;
    int xa = 0;
    int treeValue1 = 0;
    int treeValue2 = 0;
    int treeFlag = 0;
};

// What runs in burner 0 for each new disc of a pipelined job.
enum class PipelineWork { Burn, DvdVideo, AutoInsert };

}  // namespace rondelinectrl

// The burn of burner 0 by the job's burn mode, with the question that lets the caller
// prepare the data first.

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/OneDiscJob.h"

namespace rondelinectrl {

namespace {

// Any non-zero value becomes 1, so -1 and 5 both give 1.
int Flag(std::int32_t value) {
    return value != 0 ? 1 : 0;
}

int Not(std::int32_t value) {
    return value == 0 ? 1 : 0;
}

}  // namespace

// False means that nothing was set up or started: either the caller answered No, or the mode has
// no case here, such as 5.
bool StartBurnByMode(JobEngine& e, const BurnJobArguments& a) {
    JobBurner& burner = e.Burner(0);
    const auto& b = a.burn;
    const int safe = a.safeGrabbing;
    const bool hasDisc = !e.CallerDisc().IsEmpty();
    // Without a caller disc record there is nobody to ask and the burn goes on; with one, any
    // answer but No lets it go on.
    auto ask = [&](std::uint32_t kind) { return !hasDisc || e.SendDisc(kind, 1, 0) != CallbackAnswer::No; };
    switch (a.mode) {
        case 1:
            if (!ask(DiscEventKind::DataBurnStarting)) return false;
            burner.InitBurn(1, b[0], Not(b[1]), b[2], b[3], b[4], b[8], safe);
            e.StartBurner(BurnerWork::BurnFromFile);
            return true;
        case 2:
            // This mode starts without a question. The first tree value comes from b[7], where
            // mode 4 passes a fixed 1.
            burner.InitTree(b[7], 0, b[5], Flag(b[6]));
            burner.InitBurn(1, b[0], Not(b[1]), b[2], b[3], b[4], 0, safe);
            e.StartBurner(BurnerWork::BurnFromTree);
            return true;
        case 3:
            if (!ask(DiscEventKind::AudioBurnStarting)) return false;
            // The fourth and fifth values are fixed at 0 here, so b[2] and b[3] have no effect in
            // this mode.
            burner.InitBurn(1, b[0], Not(b[1]), 0, 0, b[4], b[8], safe);
            e.StartBurner(BurnerWork::BurnFromFile);
            return true;
        case 4:
            if (!ask(DiscEventKind::MixedBurnStarting)) return false;
            burner.InitTree(1, 0, b[5], Flag(b[6]));
            // The third value is fixed at 1, so b[1] has no effect in this mode.
            burner.InitBurn(1, b[0], 1, b[2], b[3], b[4], b[8], safe);
            e.StartBurner(BurnerWork::BurnMixed);
            return true;
        case 7:
            // The same set-up and work as mode 1, but without asking the caller first.
            burner.InitBurn(1, b[0], Not(b[1]), b[2], b[3], b[4], b[8], safe);
            e.StartBurner(BurnerWork::BurnFromFile);
            return true;
        default:
            return false;
    }
}

}  // namespace rondelinectrl

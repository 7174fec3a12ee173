/*
 * Translates between the job engine's terms and the burner's: two tray flags become one status
 * word, and a BurnerWork value becomes the member function that does the work. Start only makes
 * the choice; StartWorker runs it with the caller's record and context, and its answer goes back
 * unchanged.
 */
#include "devicectl/jobs/GrabberJobBurner.h"

namespace rondelinectrl {

std::uint32_t GrabberJobBurner::TrayStatus() {
    bool trayOpen = false, discPresent = false;
    // 255 has both low bits set as well, so a caller must compare with 255 before it tests the
    // bits.
    if (!burner_.GetMediaTrayStatus(trayOpen, discPresent)) return 255;
    // An open tray with a disc gives 1 + 2 = 3, a closed tray with a disc 2, and a closed empty
    // one 0.
    return (trayOpen ? 1u : 0u) | (discPresent ? 2u : 0u);
}

WorkerStart GrabberJobBurner::Start(const DiscCallbackRecord& record, std::uintptr_t context,
                                    BurnerWork work) {
    // Stays null unless a case below sets it, so a new BurnerWork value needs its own case here.
    std::uint32_t (CDVDBurnerGrabber::*operation)() = nullptr;
    switch (work) {
        case BurnerWork::Eject:
            operation = &CDVDBurnerGrabber::RunEjectThread;
            break;
        case BurnerWork::Load:
            operation = &CDVDBurnerGrabber::RunLoadThread;
            break;
        case BurnerWork::BurnFromFile:
            operation = &CDVDBurnerGrabber::RunBurnFromFileThread;
            break;
        case BurnerWork::BurnFromTree:
            operation = &CDVDBurnerGrabber::RunBurnFromTreeThread;
            break;
        case BurnerWork::BurnMixed:
            operation = &CDVDBurnerGrabber::RunBurnMixedThread;
            break;
        case BurnerWork::BurnDVDVideo:
            operation = &CDVDBurnerGrabber::RunBurnDVDVideoThread;
            break;
        case BurnerWork::AutoInsert:
            operation = &CDVDBurnerGrabber::RunAutoInsertThread;
            break;
        case BurnerWork::GrabTracks:
            operation = &CDVDBurnerGrabber::RunGrabTracks;
            break;
        case BurnerWork::Streaming:
            operation = &CDVDBurnerGrabber::RunStreamingThread;
            break;
    }
    return burner_.StartWorker(record, context, operation);
}

}  // namespace rondelinectrl

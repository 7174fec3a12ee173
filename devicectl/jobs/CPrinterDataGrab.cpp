// The unit record's starts of the grabbing workers.
#include "devicectl/jobs/CPrinterData.h"

namespace rondelinectrl {

// The rip folder and reading option are set before the start, because the worker may read them at
// once. A bad burner index throws in Burner() before either step.
WorkerStart CPrinterData::GrabDisc(std::int32_t burner, std::uintptr_t context, std::string_view ripFolder,
                                   int safeReadingFixed, const DiscCallbackRecord& record) {
    Trace("CPrinterData::GrabDisc");
    CDVDBurnerGrabber& drive = Burner(burner);
    drive.InitRip(ripFolder, safeReadingFixed);
    return drive.StartWorker(record, context, &CDVDBurnerGrabber::RunGrabDiscThread);
}

// Uses the same rip set-up as GrabDisc(); only the thread routine differs.
WorkerStart CPrinterData::GrabTracks(std::int32_t burner, std::uintptr_t context, std::string_view ripFolder,
                                     int safeReadingFixed, const DiscCallbackRecord& record) {
    Trace("CPrinterData::GrabTracks");
    CDVDBurnerGrabber& drive = Burner(burner);
    drive.InitRip(ripFolder, safeReadingFixed);
    return drive.StartWorker(record, context, &CDVDBurnerGrabber::RunGrabTracks);
}

WorkerStart CPrinterData::Streaming(std::int32_t burner, std::uintptr_t context, std::string_view ripFolder,
                                    int verifyAfter, int checkCapacity, int safeReadingFixed,
                                    const DiscCallbackRecord& record) {
    Trace("CPrinterData::Streaming");
    CDVDBurnerGrabber& drive = Burner(burner);
    drive.InitRip(ripFolder, safeReadingFixed);
    // By position: eject after is fixed at 1, while test write, leave open, verify only and the
    // disc-at-once option are 0. The reading option goes to both set-ups, so reading and burning
    // agree on it.
    drive.InitBurn(1, 0, 0, verifyAfter, 0, checkCapacity, 0, safeReadingFixed);
    return drive.StartWorker(record, context, &CDVDBurnerGrabber::RunStreamingThread);
}

}  // namespace rondelinectrl

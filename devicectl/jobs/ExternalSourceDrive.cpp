#include "devicectl/jobs/ExternalSourceDrive.h"

namespace rondelinectrl {

bool ExternalSourceDrive::Create(std::int32_t driveEntry, std::uint32_t bufferSize) {
    DriveRecord* record = lookup_ ? lookup_(driveEntry) : nullptr;
    if (!record) return false;
    CDVDBurnerGrabber& burner = drive_.Burner();
    burner.SetDriveRecord(driveEntry, record);
    return burner.Create(bufferSize, 0);
}

WorkerStart ExternalSourceDrive::Eject(const DiscCallbackRecord& record, std::uintptr_t context) {
    return drive_.Burner().StartWorker(record, context, &CDVDBurnerGrabber::RunEjectThread);
}

WorkerStart ExternalSourceDrive::GrabTracks(const DiscCallbackRecord& record, std::uintptr_t context,
                                            const std::string& target, int safeReadingFixed) {
    CDVDBurnerGrabber& burner = drive_.Burner();
    burner.InitRip(target, safeReadingFixed);
    return burner.StartWorker(record, context, &CDVDBurnerGrabber::RunGrabTracks);
}

SourceTrack ExternalSourceDrive::Track(std::int32_t track) {
    // What the track export of the external drive hands out: the file, two empty texts,
    // mode, session and size.
    const auto& entry = drive_.Burner().Tracks().Entry(track);
    SourceTrack out;
    out.file = entry.file;
    out.mode = entry.mode;
    out.session = entry.session;
    out.size = entry.size;
    return out;
}

}  // namespace rondelinectrl

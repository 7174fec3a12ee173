/*
 * Gives one unit's job the use of the shared external drive as its source. Create claims the drive
 * and makes the drive object, Eject and GrabTracks start workers on it, and Destroy takes the
 * object down and gives the claim back. The flag claimed_ records whether this job holds the
 * drive.
 */
#include "devicectl/jobs/ExternalSourceDrive.h"

#include <string>

namespace rondelinectrl {

bool ExternalSourceDrive::Create(std::int32_t driveEntry, std::uint32_t bufferSize) {
    if (!drive_.Claim(device_)) {
        if (log_)
            log_("The external drive is in use by the disc-to-disc job of unit " +
                 std::to_string(drive_.User()) + ": this job's source disc cannot be read now.");
        return false;
    }
    // Set before the steps that can still fail, so that Destroy also gives the claim back after a
    // Create that found no record or could not make the drive object.
    claimed_ = true;
    DriveRecord* record = lookup_ ? lookup_(driveEntry) : nullptr;
    if (!record) return false;
    CDVDBurnerGrabber& burner = drive_.Burner();
    burner.SetDriveRecord(driveEntry, record);
    return burner.Create(bufferSize, 0);
}

void ExternalSourceDrive::Destroy() {
    // Without a claim the drive object may belong to another unit's job and must be left alone.
    if (!claimed_) return;
    // The object goes before the claim; in the other order another unit could claim the drive and
    // then lose its object.
    drive_.Burner().Destroy(0);
    drive_.Release(device_);
    claimed_ = false;
}

WorkerStart ExternalSourceDrive::Eject(const DiscCallbackRecord& record, std::uintptr_t context) {
    return drive_.Burner().StartWorker(record, context, &CDVDBurnerGrabber::RunEjectThread);
}

WorkerStart ExternalSourceDrive::GrabTracks(const DiscCallbackRecord& record, std::uintptr_t context,
                                            const std::string& target, int safeReadingFixed) {
    CDVDBurnerGrabber& burner = drive_.Burner();
    // The target and reading mode have to be in place before the worker starts, as StartWorker is
    // given only the operation.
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

#pragma once

#include <functional>

#include "devicectl/burner/DriveRecord.h"
#include "devicectl/burner/ExternalDrive.h"
#include "devicectl/jobs/TwinplateJob.h"

namespace rondelinectrl {

// Disc to disc's view of the external drive: the drive object is made on the record of a
// drive-list entry (found through `lookup`, nullptr for an entry outside the list), and the
// tracks are listed as the external drive's track export gives them.
class ExternalSourceDrive final : public SourceDrive {
public:
    using Lookup = std::function<DriveRecord*(std::int32_t driveEntry)>;

    ExternalSourceDrive(ExternalDrive& drive, Lookup lookup) : drive_(drive), lookup_(std::move(lookup)) {}

    bool Create(std::int32_t driveEntry, std::uint32_t bufferSize) override;
    void Destroy() override { drive_.Burner().Destroy(0); }
    WorkerStart Eject(const DiscCallbackRecord& record, std::uintptr_t context) override;
    WorkerStart GrabTracks(const DiscCallbackRecord& record, std::uintptr_t context,
                           const std::string& target, int safeReadingFixed) override;
    SourceTrack Track(std::int32_t track) override;
    std::uint32_t LastResult() const override { return drive_.Burner().GetLastRetVal(); }
    void WaitForWorker() override { drive_.Frame().WaitForWorker(); }

private:
    ExternalDrive& drive_;
    Lookup lookup_;
};

}  // namespace rondelinectrl

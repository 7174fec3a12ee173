#pragma once

#include <functional>
#include <string_view>

#include "devicectl/burner/DriveRecord.h"
#include "devicectl/burner/ExternalDrive.h"
#include "devicectl/jobs/TwinplateJob.h"

namespace rondelinectrl {

// Disc to disc's view of the external drive: the drive object is made on the record of a
// drive-list entry (found through `lookup`, nullptr for an entry outside the list), and the
// tracks are listed as the external drive's track export gives them.
//
// The drive is claimed for unit `device` (ExternalDrive::Claim) before it is touched: while
// another unit's job uses it, Create fails with a line in `log` naming that unit, and Destroy
// and WaitForWorker leave the other job's drive object and worker alone.
class ExternalSourceDrive final : public SourceDrive {
public:
    using Lookup = std::function<DriveRecord*(std::int32_t driveEntry)>;
    using Log = std::function<void(std::string_view)>;

    ExternalSourceDrive(ExternalDrive& drive, Lookup lookup, std::int32_t device, Log log = {})
        : drive_(drive), lookup_(std::move(lookup)), device_(device), log_(std::move(log)) {}
    ~ExternalSourceDrive() override { drive_.Release(device_); }
    ExternalSourceDrive(const ExternalSourceDrive&) = delete;
    ExternalSourceDrive& operator=(const ExternalSourceDrive&) = delete;

    bool Create(std::int32_t driveEntry, std::uint32_t bufferSize) override;
    void Destroy() override;
    WorkerStart Eject(const DiscCallbackRecord& record, std::uintptr_t context) override;
    WorkerStart GrabTracks(const DiscCallbackRecord& record, std::uintptr_t context,
                           const std::string& target, int safeReadingFixed) override;
    SourceTrack Track(std::int32_t track) override;
    std::uint32_t LastResult() const override { return drive_.Burner().GetLastRetVal(); }
    void WaitForWorker() override {
        if (claimed_) drive_.Frame().WaitForWorker();
    }

private:
    ExternalDrive& drive_;
    Lookup lookup_;
    const std::int32_t device_;
    Log log_;
    bool claimed_ = false;
};

}  // namespace rondelinectrl

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/exports/WorkerStart.h"
#include "devicectl/jobs/JobArguments.h"
#include "devicectl/jobs/JobEngine.h"

namespace rondelinectrl {

// One track of the source disc as the external drive lists it after a grab: three texts in
// the order the drive gives them, two integers (mode, session) and the size in bytes.
struct SourceTrack {
    std::string file;
    std::string second;
    std::string third;
    std::int32_t mode = 0;
    std::int32_t session = 0;
    std::uint64_t size = 0;
};

// The external drive as disc to disc uses it: made on an entry of the drive list, its tray,
// the grab of every track, the list of tracks, and its own worker (events carry device 5).
class SourceDrive {
public:
    virtual ~SourceDrive() = default;
    // Makes the drive object on that drive-list entry with that buffer size; true when ready.
    virtual bool Create(std::int32_t driveEntry, std::uint32_t bufferSize) = 0;
    virtual void Destroy() = 0;
    virtual WorkerStart Eject(const DiscCallbackRecord& record, std::uintptr_t context) = 0;
    virtual WorkerStart GrabTracks(const DiscCallbackRecord& record, std::uintptr_t context,
                                   const std::string& target, int safeReadingFixed) = 0;
    virtual SourceTrack Track(std::int32_t track) = 0;
    // The stored result of the last worker, valid once WaitForWorker() has returned.
    virtual std::uint32_t LastResult() const = 0;
    virtual void WaitForWorker() = 0;
};

// The arguments of disc to disc: the burn-job list (its mode is set to 7) and the source.
struct TwinplateArguments {
    BurnJobArguments job;
    std::int32_t sourceDrive = 0;  // the drive-list entry of the external drive
    bool print = false;            // burn and print; clear: burn only
    std::string grabTarget;        // the folder the source's tracks are grabbed to
};

// What disc to disc runs on besides the engine: the external drive and its busy flag, the
// unit's reset and reconnection, the track information of burner 0 and the two burn jobs.
struct TwinplateParts {
    JobEngine* engine = nullptr;
    SourceDrive* source = nullptr;
    std::atomic<bool>* sourceBusy = nullptr;
    // ResetMachine with flag 0 (burner 0's tray left open) and the job's records: 1 clear.
    std::function<std::uint32_t(std::uintptr_t, const RobotCallbackRecord&, const DiscCallbackRecord&)> reset;
    std::function<std::uint32_t()> reconnect;
    // SetTrackInfo on burner 0: the three texts, the track, mode, session and the two 32-bit
    // halves of the size.
    std::function<void(std::int32_t track, const std::string& file, const std::string& second,
                       const std::string& third, std::int32_t mode, std::int32_t session,
                       std::uint32_t sizeLow, std::uint32_t sizeHigh)>
        setTrackInfo;
    std::function<std::uint32_t(const BurnJobArguments&)> burnAndPrint;
    std::function<std::uint32_t(const BurnJobArguments&)> burnOnly;
};

// Disc to disc: the tracks of a source disc are grabbed on the external drive, the unit is
// reset, and the tracks are burned (with or without printing) on as many blanks as asked.
// 1 completed, 0 failed or cancelled, 0x80000000 robot link lost in a dialogue.
std::uint32_t RunTwinplate(const TwinplateParts& parts, const TwinplateArguments& arguments);

// Without a robot record nobody can answer the reset question: the reset is tried this
// many times before disc to disc gives up.
inline constexpr int kUnattendedResetAttempts = 3;
// Tracks read from the source and set on burner 0.
inline constexpr std::int32_t kSourceTracks = 100;

}  // namespace rondelinectrl

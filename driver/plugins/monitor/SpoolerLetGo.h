#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/spooler/Spooler.h"

namespace brisquel::monitor {

// Has the spooler hold, and later release, the jobs the daemon sent back while a run held
// their printer. A job sent back is held at the spooler at once (which stops its filters, so
// its document costs nothing more) and put on record with what tells it apart (queue, owner,
// creation time: SentBackRecord). It is released once the run has ended and the spooler holds
// it, only while it is still that job and still held for the reason the daemon set (held
// indefinitely with the sent-back status, kSentBackStatus): a job held on purpose, another
// job that got its id, or a job of another queue is left as it is, with a log line. One that
// has ended meanwhile, or that the spooler does not know, needs nothing, and one not held
// within kGiveUp is left as it is, with a log line. Works on a thread of its own, so the
// socket that asked is not held up by the scheduler.
//
// The record (below the state folder, which refuses links) is written as a job is sent back,
// and a job taken off once it needs nothing more: a daemon that was killed, or stopped while
// the scheduler did not answer, leaves its jobs there, and the next one releases them as it
// starts. A line of an older daemon that names an id alone is not acted on: nothing tells its
// job apart. While the scheduler does not answer, a job is asked about again and again (one
// log line) and stays in the record.
class SpoolerLetGo {
public:
    static constexpr std::chrono::milliseconds kGiveUp{60000};
    static constexpr std::chrono::milliseconds kStep{200};

    // The daemon's record: sent-back below its state folder.
    static std::filesystem::path RecordPath();

    // `spooler`: not null; shared with the thread, which a question the scheduler sits on may
    // keep past this object. The record is read; its jobs wait for ReleaseRecorded.
    SpoolerLetGo(std::shared_ptr<spooler::Spooler> spooler, std::filesystem::path record,
                 std::chrono::milliseconds giveUp = kGiveUp);
    // Ends the thread without waiting for the scheduler's answer; the jobs not released by
    // then stay in the record.
    ~SpoolerLetGo();
    SpoolerLetGo(const SpoolerLetGo&) = delete;
    SpoolerLetGo& operator=(const SpoolerLetGo&) = delete;

    // Every job of the record read at the start is to be released (the daemon's ports are
    // open, so their backends find them).
    void ReleaseRecorded();
    // Job `jobId` of `queue`, owned by `owner` (as its backend says), is being sent back: it
    // is put on record, and kept there until it is let go.
    void Keep(std::uint32_t jobId, const std::string& queue, const std::string& owner);
    // Its backend was told: the spooler is asked to hold the job at once (which stops its
    // filters), unless it is to be released already.
    void Hold(std::uint32_t jobId);
    // Job `jobId` is to be released once the spooler holds it (nothing, if it has ended).
    void Add(std::uint32_t jobId);
    // Jobs still to be released.
    std::size_t Pending() const;

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared, spooler::Spooler& spooler,
                    std::chrono::milliseconds giveUp);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace brisquel::monitor

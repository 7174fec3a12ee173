#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brisquel::test {

// A CUPS scheduler of the test's own: configuration, spool and logs in a fresh folder, one
// Unix socket as its only listener, no network, no browsing. Queues either start stopped (their
// jobs stay queued for the test to look at) or started, printing each job into a file.
//
// Its ServerBin is its own: the system's backends and filters, plus the programs a test gives
// (the system's own "qovas" backend is never used; without ours, a stub stands in that prints
// nothing). BRISQUEL_ROOT and BRISQUEL_DEVICE_TREE reach the backends and filters, so that
// ours find the test's folder, and ours find the build's data folder beside them as they do
// in the build tree.
//
// Our filters and backends run as a system's scheduler runs them, installed as the system
// installs them (root's, mode 0755 for a filter, 0700 for a backend): the filters as an
// unprivileged user, the backends as root. Started by root, the scheduler runs the filters
// as its user "lp" (or "nobody"), and the test's
// folder (BRISQUEL_ROOT) becomes passable for that user, with the installed tree's machine
// hive laid out in it (InstalledLayout.h); started by another user, the scheduler and
// everything it runs are that user. Each run of one of ours records the uid it ran as
// (RanAs), in a folder of root's where the filter user plants nothing, through a descriptor
// that follows no link. No program is ever made set-user-id.
class PrivateCupsd {
public:
    struct Programs {
        std::vector<std::filesystem::path> backends;  // copied to ServerBin/backend under their names
        std::vector<std::filesystem::path> filters;   // copied to ServerBin/filter
    };

    PrivateCupsd() : PrivateCupsd(Programs{}) {}
    explicit PrivateCupsd(const Programs& ours);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // False (with the reason in error()) when cupsd is not installed or did not come up.
    bool Running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    // The scheduler's process (to stop and continue it); -1 when it is not running.
    pid_t Pid() const { return pid_; }

    // The server string for CupsSpooler: the socket's path.
    std::string Server() const { return socket_.string(); }
    const std::filesystem::path& folder() const { return folder_; }
    // Where the scheduler keeps the documents of queued jobs.
    std::filesystem::path SpoolFolder() const { return folder_ / "spool"; }

    enum class Queue { Stopped, Started };

    bool AddPrinter(const std::string& name, const std::string& deviceUri = "file:///dev/null",
                    Queue queue = Queue::Stopped);
    // The same with a printer description: the queue's jobs go through the filters its
    // filter lines name (raw queues have none).
    bool AddPrinter(const std::string& name, const std::string& deviceUri, Queue queue,
                    const std::filesystem::path& ppd);
    // A started queue whose jobs are written (raw, unfiltered, through the "testfile" backend) to the file it
    // gives, each job replacing the last one's bytes; empty on failure.
    std::filesystem::path AddFilePrinter(const std::string& name);
    // The uid our filters run as (our backends run as root when the scheduler is root's),
    // and the uids the runs of `program` (a file name of Programs) had, in order.
    uid_t ChildUid() const { return childUid_; }
    std::vector<uid_t> RanAs(const std::string& program) const;

    // Waits until the job has ended (completed, cancelled or aborted) and gives its IPP
    // state, or 0 when that did not happen within `seconds`.
    int WaitForJobEnd(int jobId, int seconds = 30) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path socket_;
    pid_t pid_ = -1;
    uid_t childUid_ = 0;
    std::string error_;
};

}  // namespace brisquel::test

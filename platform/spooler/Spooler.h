#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/PrintJob.h"

// The print spooler as the suite uses it: the printers, a printer's description, its jobs,
// holding, releasing and cancelling them, one job's state, and jobs streamed to a printer. CupsSpooler talks
// to a CUPS scheduler; tests of logic above this layer can put a fake in its place.
namespace brisquel::spooler {

// IPP job states.
enum class JobState : int {
    Pending = 3,
    Held = 4,
    Processing = 5,
    Stopped = 6,
    Canceled = 7,
    Aborted = 8,
    Completed = 9,
};

struct JobInfo {
    int id = 0;
    JobState state = JobState::Pending;
    std::string title;
    // The job is on its way out (cancelled or stopping); it must not be held or released.
    bool deleting = false;
    // When the spooler took the job (ListJobs and GetJob; unset when it did not say).
    std::optional<std::chrono::sys_seconds> created{};
    // GetJob only: when the spooler last began to process the job (a retried or released job
    // begins again); unset when it did not say.
    std::optional<std::chrono::sys_seconds> processingSince{};
    // GetJob only (empty when the spooler did not say): the job's queue, its owner, until when
    // it is held ("indefinite", a time of day, ...) and the last status its filters and
    // backend reported.
    std::string queue{};
    std::string owner{};
    std::string holdUntil{};
    std::string printerMessage{};
    // GetJob only: the pages its filters reported done ("job-impressions-completed"); unset
    // when the spooler did not say.
    std::optional<int> pagesDone{};
};

struct PrinterInfo {
    std::string name;
    std::string makeAndModel;  // the driver's name for the queue
    std::string deviceUri;     // where the queue sends its jobs (the "port")
    std::string serverName;    // host of a remote queue; empty for a local one
    bool remote = false;       // the queue lives on another host
    bool acceptingJobs = false;
    int state = 0;  // IPP printer-state: 3 idle, 4 processing, 5 stopped
    // Who may print to it (GetPrinter only): the users (and "@group"s) allowed, or denied;
    // both empty when everybody may.
    std::vector<std::string> allowedUsers;
    std::vector<std::string> deniedUsers;
};

// What the spooler knows of one job id.
enum class JobLookup {
    Found,
    Unknown,      // the scheduler answered and does not know the job (any more)
    Unreachable,  // no answer: the scheduler cannot be reached or refused the question
};

class Spooler {
public:
    virtual ~Spooler() = default;

    virtual std::optional<PrinterInfo> GetPrinter(std::string_view printer, std::string* error = nullptr) = 0;
    // The printer's jobs that have not ended, oldest first.
    virtual std::optional<std::vector<JobInfo>> ListJobs(std::string_view printer,
                                                         std::string* error = nullptr) = 0;
    virtual bool HoldJob(int jobId, std::string* error = nullptr) = 0;
    virtual bool ReleaseJob(int jobId, std::string* error = nullptr) = 0;
    // Prints `data` as it stands as a one-document job; gives the job id.
    virtual std::optional<int> SubmitRaw(std::string_view printer, std::string_view title,
                                         std::span<const std::uint8_t> data,
                                         std::string* error = nullptr) = 0;

    // The calls below came later; a spooler that does not offer one fails it.

    // Every queue the scheduler offers, local and remote, in the scheduler's order.
    virtual std::optional<std::vector<PrinterInfo>> ListPrinters(std::string* error = nullptr) {
        if (error != nullptr) *error = "this spooler cannot list printers";
        return std::nullopt;
    }
    // One job in any state, ended ones included while the scheduler remembers them.
    virtual JobLookup GetJob(int jobId, JobInfo* job, std::string* error = nullptr) {
        (void)jobId;
        (void)job;
        if (error != nullptr) *error = "this spooler cannot read jobs";
        return JobLookup::Unreachable;
    }
    // The highest job id the scheduler knows, over every queue and every state (0 when it
    // knows none). Job ids only grow, so a job with a higher id reached the scheduler after
    // this was asked; a job that has not ended is always known.
    virtual std::optional<int> HighestJobId(std::string* error = nullptr) {
        if (error != nullptr) *error = "this spooler cannot list jobs";
        return std::nullopt;
    }
    virtual bool CancelJob(int jobId, std::string* error = nullptr) {
        (void)jobId;
        if (error != nullptr) *error = "this spooler cannot cancel jobs";
        return false;
    }
    // Removes the queue (an administrator's operation: the scheduler may refuse it, which
    // fails the call with its reason).
    virtual bool DeletePrinter(std::string_view printer, std::string* error = nullptr) {
        (void)printer;
        if (error != nullptr) *error = "this spooler cannot delete printers";
        return false;
    }
    // Starts a job of one document on `printer`; the document's bytes follow through the
    // job's Write. Null (with the reason) when the job cannot be started.
    virtual std::unique_ptr<PrintJob> CreateJob(std::string_view printer, const JobOptions& options,
                                                std::string* error = nullptr) {
        (void)printer;
        (void)options;
        if (error != nullptr) *error = "this spooler cannot stream jobs";
        return nullptr;
    }
};

}  // namespace brisquel::spooler

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The print spooler as the suite uses it: a printer's description, its jobs, holding and
// releasing them, and RAW jobs. CupsSpooler talks to a CUPS scheduler; tests of logic above
// this layer can put a fake in its place.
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
};

struct PrinterInfo {
    std::string name;
    std::string makeAndModel;  // the driver's name for the queue
    std::string deviceUri;     // where the queue sends its jobs (the "port")
    std::string serverName;    // host of a remote queue; empty for a local one
    bool acceptingJobs = false;
    int state = 0;  // IPP printer-state: 3 idle, 4 processing, 5 stopped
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
};

}  // namespace brisquel::spooler

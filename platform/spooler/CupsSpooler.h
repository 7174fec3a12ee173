#pragma once

#include <string>

#include "platform/spooler/Spooler.h"

namespace brisquel::spooler {

// The spooler on a CUPS scheduler. Each call opens its own connection, so one object may be
// used from several threads.
class CupsSpooler final : public Spooler {
public:
    // `server`: empty for the user's default scheduler, a path starting with '/' for a
    // scheduler listening on that Unix socket, or "host" / "host:port".
    explicit CupsSpooler(std::string server = {});

    std::optional<PrinterInfo> GetPrinter(std::string_view printer, std::string* error = nullptr) override;
    std::optional<std::vector<JobInfo>> ListJobs(std::string_view printer,
                                                 std::string* error = nullptr) override;
    bool HoldJob(int jobId, std::string* error = nullptr) override;
    bool ReleaseJob(int jobId, std::string* error = nullptr) override;
    std::optional<int> SubmitRaw(std::string_view printer, std::string_view title,
                                 std::span<const std::uint8_t> data, std::string* error = nullptr) override;
    std::optional<std::vector<PrinterInfo>> ListPrinters(std::string* error = nullptr) override;
    JobLookup GetJob(int jobId, JobInfo* job, std::string* error = nullptr) override;
    std::optional<int> HighestJobId(std::string* error = nullptr) override;
    bool CancelJob(int jobId, std::string* error = nullptr) override;
    bool DeletePrinter(std::string_view printer, std::string* error = nullptr) override;
    std::unique_ptr<PrintJob> CreateJob(std::string_view printer, const JobOptions& options,
                                        std::string* error = nullptr) override;

private:
    bool JobOperation(int operation, int jobId, std::string* error);

    std::string server_;
};

}  // namespace brisquel::spooler

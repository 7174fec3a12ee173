#pragma once

#include <string>

#include "platform/spooler/CupsConnection.h"
#include "platform/spooler/PrintJob.h"

namespace brisquel::spooler {

// A job streamed over its own scheduler connection: created, its one document started, the
// bytes sent as the request's chunked body, then finished. Not finished means cancelled.
class CupsPrintJob final : public PrintJob {
public:
    // Creates the job and starts its document; null with the reason on failure.
    static std::unique_ptr<CupsPrintJob> Start(const std::string& server, const std::string& printer,
                                               const JobOptions& options, std::string* error);
    ~CupsPrintJob() override;

    int Id() const override { return id_; }
    bool Write(std::span<const std::uint8_t> bytes, std::string* error = nullptr) override;
    bool Finish(std::string* error = nullptr) override;
    void Cancel() override;

private:
    CupsPrintJob(std::string server, std::string printer, Http http, int id);

    std::string server_;
    std::string printer_;
    Http http_;
    int id_ = 0;
    bool ended_ = false;  // finished or cancelled
};

}  // namespace brisquel::spooler

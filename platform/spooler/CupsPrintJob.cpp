/*
 * Streams one document to the scheduler as a job, over a connection held until the job ends. Start
 * creates the job and opens the document, Write sends the pieces in call order, and Finish closes
 * the document and drops the connection. Finish and Cancel both leave ended_ set, after which
 * writes are refused and the destructor's Cancel does nothing.
 */
#include "platform/spooler/CupsPrintJob.h"

namespace brisquel::spooler {

// Adapts PrintJob::Write to a C-style callback: `job` carries the PrintJob pointer, and the result
// is the full length or -1, never a partial count.
ssize_t WritePrintJob(void* job, unsigned char* buffer, std::size_t length) {
    auto* printJob = static_cast<PrintJob*>(job);
    if (printJob == nullptr || !printJob->Write(std::span<const std::uint8_t>(buffer, length))) return -1;
    return static_cast<ssize_t>(length);
}

CupsPrintJob::CupsPrintJob(std::string server, std::string printer, Http http, int id)
    : server_(std::move(server)), printer_(std::move(printer)), http_(std::move(http)), id_(id) {}

std::unique_ptr<CupsPrintJob> CupsPrintJob::Start(const std::string& server, const std::string& printer,
                                                  const JobOptions& options, std::string* error) {
    Http http = Connect(server, error);
    if (!http) return nullptr;
    cups_option_t* list = nullptr;
    int count = 0;
    if (options.copies > 1) count = cupsAddIntegerOption("copies", options.copies, count, &list);
    if (options.priority > 0) count = cupsAddIntegerOption("job-priority", options.priority, count, &list);
    if (!options.media.empty()) count = cupsAddOption("media", options.media.c_str(), count, &list);
    const int id = cupsCreateJob(http.get(), printer.c_str(), options.title.c_str(), count, list);
    if (id <= 0) {
        cupsFreeOptions(count, list);
        SetError(error, LastError("cannot start a job on \"" + printer + "\""));
        return nullptr;
    }
    const http_status_t started =
        cupsStartDocument(http.get(), printer.c_str(), id, options.title.c_str(), options.format.c_str(), 1);
    cupsFreeOptions(count, list);
    // The scheduler already has the job, so the object is built before `started` is checked:
    // Cancel then has the id and queue it needs. The message is read first, because the calls made
    // by Cancel can replace libcups' last error.
    std::unique_ptr<CupsPrintJob> job(new CupsPrintJob(server, printer, std::move(http), id));
    if (started != HTTP_STATUS_CONTINUE) {
        SetError(error, LastError("cannot send a document to \"" + printer + "\""));
        job->Cancel();
        return nullptr;
    }
    return job;
}

CupsPrintJob::~CupsPrintJob() {
    Cancel();
}

bool CupsPrintJob::Write(std::span<const std::uint8_t> bytes, std::string* error) {
    if (ended_) {
        SetError(error, "job " + std::to_string(id_) + " has ended");
        return false;
    }
    if (bytes.empty()) return true;
    if (cupsWriteRequestData(http_.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
        HTTP_STATUS_CONTINUE) {
        SetError(error, LastError("cannot send job " + std::to_string(id_)));
        return false;
    }
    return true;
}

bool CupsPrintJob::Finish(std::string* error) {
    if (ended_) {
        SetError(error, "job " + std::to_string(id_) + " has ended");
        return false;
    }
    // IPP success codes here run from 0 to IPP_STATUS_OK_CONFLICTING (2); a larger one means the
    // document was not accepted, so the job is withdrawn.
    if (cupsFinishDocument(http_.get(), printer_.c_str()) > IPP_STATUS_OK_CONFLICTING) {
        SetError(error, LastError("cannot send job " + std::to_string(id_)));
        Cancel();
        return false;
    }
    ended_ = true;
    http_.reset();
    return true;
}

void CupsPrintJob::Cancel() {
    if (ended_) return;
    ended_ = true;
    // The document's request is still open on this connection: drop it, so the scheduler
    // never takes the part sent as the whole document, and cancel over a fresh connection.
    http_.reset();
    if (Http http = Connect(server_, nullptr)) cupsCancelJob2(http.get(), printer_.c_str(), id_, 0);
}

}  // namespace brisquel::spooler

/*
 * Carries out queue and job operations by sending IPP requests to a CUPS scheduler and turning the
 * answers into PrinterInfo and JobInfo records. The object keeps just the server name: an
 * operation opens its own connection, and the smart pointers release it and the response on every
 * return path. Operations that take a printer name check it before connecting, because the name
 * becomes part of a URI or is handed to libcups. Failures come back as an empty result, false or a
 * JobLookup value, with the reason in `error` when the caller passed one.
 */
#include "platform/spooler/CupsSpooler.h"

#include "platform/spooler/CupsConnection.h"
#include "platform/spooler/CupsPrintJob.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace brisquel::spooler {
namespace {

std::string PrinterUri(std::string_view printer) {
    char uri[HTTP_MAX_URI];
    const std::string name(printer);
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     name.c_str());
    return uri;
}

std::string JobUri(int jobId) {
    return "ipp://localhost/jobs/" + std::to_string(jobId);
}

// Printer names that CUPS accepts: printable, no blank, '/', '#', '\\', quotes or '?'.
bool ValidPrinterName(std::string_view name) {
    if (name.empty() || name.size() > 127) return false;
    // The bytes are read as unsigned so that UTF-8 bytes above 0x7F pass. As signed chars they
    // would be negative and fail the `<= ' '` test.
    for (unsigned char c : name) {
        if (c <= ' ' || c == 0x7F || c == '/' || c == '#' || c == '\\' || c == '\'' || c == '"' || c == '?')
            return false;
    }
    return true;
}

// Reads the first value of an attribute, and only if its type fits `tag`. A missing attribute,
// another type and a value without text all give an empty string, so callers cannot tell these
// cases apart.
std::string AttrText(ipp_t* response, const char* name, ipp_tag_t tag) {
    ipp_attribute_t* attr = ippFindAttribute(response, name, tag);
    const char* text = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
    return text != nullptr ? text : "";
}

// Every name of a name attribute (a list such as the allowed users).
std::vector<std::string> AttrNames(ipp_t* response, const char* name) {
    std::vector<std::string> names;
    ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_NAME);
    // The null test sits in the loop condition, so a missing attribute gives an empty list just as
    // one without readable names does.
    for (int i = 0; attr != nullptr && i < ippGetCount(attr); ++i) {
        if (const char* text = ippGetString(attr, i, nullptr)) names.emplace_back(text);
    }
    return names;
}

// The queue's name in a printer URI (".../printers/NAME"), decoded; empty when it has none.
std::string QueueOfUri(const std::string& uri) {
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                        sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return {};
    const std::string_view path = resource;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1));
}

// Sets the remote fields from the printer-type bits and the host in the printer's URI. For a local
// printer, or an answer without printer-type, it returns before touching `info`, so the defaults
// stay.
void FillRemote(PrinterInfo& info, ipp_t* response) {
    ipp_attribute_t* type = ippFindAttribute(response, "printer-type", IPP_TAG_ENUM);
    if (type == nullptr || (ippGetInteger(type, 0) & CUPS_PRINTER_REMOTE) == 0) return;
    info.remote = true;
    const std::string uri = AttrText(response, "printer-uri-supported", IPP_TAG_URI);
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                        sizeof host, &port, resource, sizeof resource) >= HTTP_URI_STATUS_OK) {
        info.serverName = host;
    }
    // Keeps the rule that a remote printer has a non-empty serverName, even when its URI is
    // missing, cannot be parsed or has no host.
    if (info.serverName.empty()) info.serverName = "remote";
}

}  // namespace

CupsSpooler::CupsSpooler(std::string server) : server_(std::move(server)) {}

// Asks for one queue's attributes and copies them into a PrinterInfo. The name in the answer wins,
// so the result carries the scheduler's own spelling; the name asked for is used if the answer has
// none.
std::optional<PrinterInfo> CupsSpooler::GetPrinter(std::string_view printer, std::string* error) {
    if (!ValidPrinterName(printer)) {
        SetError(error, "not a printer name: \"" + std::string(printer) + "\"");
        return std::nullopt;
    }
    Http http = Connect(server_, error);
    if (!http) return std::nullopt;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).c_str());
    static const char* const kWanted[] = {
        "printer-name",  "printer-make-and-model",       "device-uri",
        "printer-type",  "printer-uri-supported",        "printer-is-accepting-jobs",
        "printer-state", "requesting-user-name-allowed", "requesting-user-name-denied"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    // cupsDoRequest frees the request whatever the outcome, which is why `request` is a raw
    // pointer: holding it in an Ipp would free it twice. The response belongs to the caller. The
    // other requests here follow the same ownership.
    Ipp response(cupsDoRequest(http.get(), request, "/"));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
        SetError(error, LastError("cannot read the printer \"" + std::string(printer) + "\""));
        return std::nullopt;
    }
    PrinterInfo info;
    info.name = AttrText(response.get(), "printer-name", IPP_TAG_NAME);
    if (info.name.empty()) info.name = printer;
    info.makeAndModel = AttrText(response.get(), "printer-make-and-model", IPP_TAG_TEXT);
    info.deviceUri = AttrText(response.get(), "device-uri", IPP_TAG_URI);
    // An attribute that is absent or has another type leaves the PrinterInfo default in place,
    // here and for the state below.
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
        info.acceptingJobs = ippGetBoolean(a, 0) != 0;
    }
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM)) {
        info.state = ippGetInteger(a, 0);
    }
    FillRemote(info, response.get());
    info.allowedUsers = AttrNames(response.get(), "requesting-user-name-allowed");
    info.deniedUsers = AttrNames(response.get(), "requesting-user-name-denied");
    return info;
}

// Lists the unfinished jobs of one queue, sorted by rising id. The response is a flat run of
// attributes, so the loop gathers them into `job` and stores it at each group boundary. An empty
// vector means the queue has no such jobs; nullopt means that the question failed.
std::optional<std::vector<JobInfo>> CupsSpooler::ListJobs(std::string_view printer, std::string* error) {
    if (!ValidPrinterName(printer)) {
        SetError(error, "not a printer name: \"" + std::string(printer) + "\"");
        return std::nullopt;
    }
    Http http = Connect(server_, error);
    if (!http) return std::nullopt;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    static const char* const kWanted[] = {"job-id", "job-state", "job-name", "job-state-reasons",
                                          "time-at-creation"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    Ipp response(cupsDoRequest(http.get(), request, "/"));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
        SetError(error, LastError("cannot list the jobs of \"" + std::string(printer) + "\""));
        return std::nullopt;
    }
    std::vector<JobInfo> jobs;
    JobInfo job;
    // Stores the gathered job and starts a blank one, so that an attribute missing from the next
    // job does not keep the previous job's value. Records without a positive id are dropped, so
    // calling this at a boundary with nothing gathered does no harm.
    auto flush = [&jobs, &job]() {
        if (job.id > 0) jobs.push_back(job);
        job = JobInfo();
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a != nullptr;
         a = ippNextAttribute(response.get())) {
        // Separators between groups and the leading operation attributes are not in the job group,
        // so they end the current record. With jobs 7 and 9, the separator after 7 stores it, and
        // 9 is stored by the flush after the loop, as nothing need follow it.
        if (ippGetGroupTag(a) != IPP_TAG_JOB) {
            flush();
            continue;
        }
        const char* name = ippGetName(a);
        if (name == nullptr) continue;
        const std::string_view n = name;
        if (n == "job-id") {
            job.id = ippGetInteger(a, 0);
        } else if (n == "job-state") {
            // The cast relies on JobState using the IPP numbers, where canceled (7), aborted (8)
            // and completed (9) come last. The `>=` test below depends on that order.
            job.state = static_cast<JobState>(ippGetInteger(a, 0));
            if (job.state >= JobState::Canceled) job.deleting = true;
        } else if (n == "job-name") {
            const char* text = ippGetString(a, 0, nullptr);
            job.title = text != nullptr ? text : "";
        } else if (n == "time-at-creation" && ippGetValueTag(a) == IPP_TAG_INTEGER) {
            job.created = std::chrono::sys_seconds(std::chrono::seconds(ippGetInteger(a, 0)));
        } else if (n == "job-state-reasons") {
            // A job being canceled can still report a processing state while the printer winds
            // down; these reasons reveal it. The flag is only ever raised here, so it does not
            // matter whether job-state or job-state-reasons arrives first.
            for (int i = 0; i < ippGetCount(a); ++i) {
                const char* reason = ippGetString(a, i, nullptr);
                if (reason != nullptr && (std::string_view(reason) == "processing-to-stop-point" ||
                                          std::string_view(reason) == "job-canceled-by-user")) {
                    job.deleting = true;
                }
            }
        }
    }
    flush();
    std::sort(jobs.begin(), jobs.end(), [](const JobInfo& a, const JobInfo& b) { return a.id < b.id; });
    return jobs;
}

// Shared path of hold, release and cancel: these requests differ only in the operation code, and
// the job is named by its URI, so no queue name is needed. The current CUPS user is sent along for
// the scheduler's permission check. True means that the scheduler accepted the request.
bool CupsSpooler::JobOperation(int operation, int jobId, std::string* error) {
    Http http = Connect(server_, error);
    if (!http) return false;
    ipp_t* request = ippNewRequest(static_cast<ipp_op_t>(operation));
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, JobUri(jobId).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    Ipp response(cupsDoRequest(http.get(), request, "/jobs/"));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
        SetError(error, LastError("job " + std::to_string(jobId)));
        return false;
    }
    return true;
}

bool CupsSpooler::HoldJob(int jobId, std::string* error) {
    return JobOperation(IPP_OP_HOLD_JOB, jobId, error);
}

bool CupsSpooler::ReleaseJob(int jobId, std::string* error) {
    return JobOperation(IPP_OP_RELEASE_JOB, jobId, error);
}

// Sends the whole buffer as a single raw document, which the scheduler passes on without
// converting it. Create, start, write and finish must run in this order on one connection. The job
// exists from cupsCreateJob on, so any later failure also has to cancel it; the id is returned
// only when all steps succeeded.
std::optional<int> CupsSpooler::SubmitRaw(std::string_view printer, std::string_view title,
                                          std::span<const std::uint8_t> data, std::string* error) {
    if (!ValidPrinterName(printer)) {
        SetError(error, "not a printer name: \"" + std::string(printer) + "\"");
        return std::nullopt;
    }
    Http http = Connect(server_, error);
    if (!http) return std::nullopt;
    const std::string name(printer);
    const std::string jobTitle(title);
    const int id = cupsCreateJob(http.get(), name.c_str(), jobTitle.c_str(), 0, nullptr);
    if (id <= 0) {
        SetError(error, LastError("cannot start a job on \"" + name + "\""));
        return std::nullopt;
    }
    bool ok = cupsStartDocument(http.get(), name.c_str(), id, jobTitle.c_str(), CUPS_FORMAT_RAW, 1) ==
              HTTP_STATUS_CONTINUE;
    // Empty data skips the write but still starts and finishes the document, so the result is a
    // job with an empty document, not an error.
    if (ok && !data.empty()) {
        ok = cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(data.data()), data.size()) ==
             HTTP_STATUS_CONTINUE;
    }
    // The document must be finished even after a failed write, or the scheduler keeps waiting.
    const ipp_status_t finished = cupsFinishDocument(http.get(), name.c_str());
    if (!ok || finished > IPP_STATUS_OK_CONFLICTING) {
        // The message is built before the cancel, whose own request can replace libcups' last
        // error. Since the document request was finished above, the same connection can carry the
        // cancel; CupsPrintJob::Cancel drops its open request and needs a new one.
        SetError(error, LastError("cannot send the job to \"" + name + "\""));
        cupsCancelJob2(http.get(), name.c_str(), id, 0);
        return std::nullopt;
    }
    return id;
}

// Lists all queues the scheduler reports, in the order of its answer. An empty vector means that
// there are none, while nullopt means that the scheduler could not be asked or refused.
std::optional<std::vector<PrinterInfo>> CupsSpooler::ListPrinters(std::string* error) {
    Http http = Connect(server_, error);
    if (!http) return std::nullopt;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const kWanted[] = {
        "printer-name",  "printer-make-and-model",       "device-uri",
        "printer-type",  "printer-uri-supported",        "printer-is-accepting-jobs",
        "printer-state", "requesting-user-name-allowed", "requesting-user-name-denied"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    Ipp response(cupsDoRequest(http.get(), request, "/"));
    if (!response) {
        SetError(error, LastError("cannot list the printers"));
        return std::nullopt;
    }
    std::vector<PrinterInfo> printers;
    // A scheduler without queues answers "not found".
    if (ippGetStatusCode(response.get()) == IPP_STATUS_ERROR_NOT_FOUND) return printers;
    if (ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
        SetError(error, LastError("cannot list the printers"));
        return std::nullopt;
    }
    // Each printer is one group of attributes; a copy of the group lets the lookups of
    // GetPrinter read it.
    Ipp group(ippNew());
    // Turns the gathered group into a PrinterInfo. A group without a printer name is skipped,
    // which covers the empty group flushed at the leading operation attributes.
    auto flush = [&]() {
        PrinterInfo info;
        info.name = AttrText(group.get(), "printer-name", IPP_TAG_NAME);
        if (!info.name.empty()) {
            info.makeAndModel = AttrText(group.get(), "printer-make-and-model", IPP_TAG_TEXT);
            info.deviceUri = AttrText(group.get(), "device-uri", IPP_TAG_URI);
            if (ipp_attribute_t* a =
                    ippFindAttribute(group.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
                info.acceptingJobs = ippGetBoolean(a, 0) != 0;
            if (ipp_attribute_t* a = ippFindAttribute(group.get(), "printer-state", IPP_TAG_ENUM))
                info.state = ippGetInteger(a, 0);
            FillRemote(info, group.get());
            printers.push_back(std::move(info));
        }
        // A fresh group is needed for each printer: ippFindAttribute returns the first match, so
        // leftovers would give the next printer the previous one's values.
        group.reset(ippNew());
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a != nullptr;
         a = ippNextAttribute(response.get())) {
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER) {
            flush();
            continue;
        }
        // The 0 asks for a full copy rather than one that shares its strings with the response, so
        // `group` owns what it holds.
        ippCopyAttribute(group.get(), a, 0);
    }
    // The last printer need not be followed by a separator, so without this call it would be lost.
    flush();
    return printers;
}

// Separates "there is no such job" from "could not find out". Unknown comes from a non-positive id
// or from the scheduler's own answer; a failed connection, another error status or an answer
// without a state is Unreachable. `job` may be null to test for existence, and it is written only
// when the result is Found.
JobLookup CupsSpooler::GetJob(int jobId, JobInfo* job, std::string* error) {
    if (jobId <= 0) {
        SetError(error, "no job " + std::to_string(jobId));
        return JobLookup::Unknown;
    }
    Http http = Connect(server_, error);
    if (!http) return JobLookup::Unreachable;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, JobUri(jobId).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const kWanted[] = {"job-id",
                                          "job-state",
                                          "job-name",
                                          "job-state-reasons",
                                          "time-at-creation",
                                          "time-at-processing",
                                          "job-printer-uri",
                                          "job-originating-user-name",
                                          "job-hold-until",
                                          "job-printer-state-message",
                                          "job-impressions-completed"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    Ipp response(cupsDoRequest(http.get(), request, "/"));
    if (!response) {
        SetError(error, LastError("job " + std::to_string(jobId)));
        return JobLookup::Unreachable;
    }
    const ipp_status_t status = ippGetStatusCode(response.get());
    if (status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_NOT_POSSIBLE) {
        SetError(error, LastError("job " + std::to_string(jobId)));
        return JobLookup::Unknown;
    }
    // The state is required: without it the answer cannot fill a JobInfo, so even a success status
    // is treated as Unreachable.
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    if (status > IPP_STATUS_OK_CONFLICTING || state == nullptr) {
        SetError(error, LastError("job " + std::to_string(jobId)));
        return JobLookup::Unreachable;
    }
    if (job != nullptr) {
        *job = JobInfo();
        job->id = jobId;
        job->state = static_cast<JobState>(ippGetInteger(state, 0));
        job->title = AttrText(response.get(), "job-name", IPP_TAG_NAME);
        job->deleting = job->state >= JobState::Canceled;
        // Asking for the integer type skips a "no-value" answer, such as the processing time of a
        // job that has not started, and leaves the field at its default.
        if (ipp_attribute_t* a = ippFindAttribute(response.get(), "time-at-creation", IPP_TAG_INTEGER))
            job->created = std::chrono::sys_seconds(std::chrono::seconds(ippGetInteger(a, 0)));
        if (ipp_attribute_t* a = ippFindAttribute(response.get(), "time-at-processing", IPP_TAG_INTEGER))
            job->processingSince = std::chrono::sys_seconds(std::chrono::seconds(ippGetInteger(a, 0)));
        job->queue = QueueOfUri(AttrText(response.get(), "job-printer-uri", IPP_TAG_URI));
        job->owner = AttrText(response.get(), "job-originating-user-name", IPP_TAG_NAME);
        job->holdUntil = AttrText(response.get(), "job-hold-until", IPP_TAG_KEYWORD);
        // IPP allows job-hold-until to be a keyword or a name, and a lookup matches one type at a
        // time. The second lookup catches a value sent as a name.
        if (job->holdUntil.empty()) job->holdUntil = AttrText(response.get(), "job-hold-until", IPP_TAG_NAME);
        job->printerMessage = AttrText(response.get(), "job-printer-state-message", IPP_TAG_TEXT);
        if (ipp_attribute_t* a =
                ippFindAttribute(response.get(), "job-impressions-completed", IPP_TAG_INTEGER))
            job->pagesDone = ippGetInteger(a, 0);
    }
    return JobLookup::Found;
}

// Finds the largest id among the jobs that the scheduler still lists. Zero means that it lists
// none, and nullopt means that the query failed, so callers must keep the two apart.
std::optional<int> CupsSpooler::HighestJobId(std::string* error) {
    Http http = Connect(server_, error);
    if (!http) return std::nullopt;
    // The scheduler's own URI asks about every queue; ended jobs are listed while it keeps them.
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-id");
    Ipp response(cupsDoRequest(http.get(), request, "/"));
    if (!response) {
        SetError(error, LastError("cannot list the jobs"));
        return std::nullopt;
    }
    const ipp_status_t status = ippGetStatusCode(response.get());
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return 0;  // no job at all
    if (status > IPP_STATUS_OK_CONFLICTING) {
        SetError(error, LastError("cannot list the jobs"));
        return std::nullopt;
    }
    // The whole answer is scanned, so its order does not matter: ids 12, 40 and 7 give 40.
    // ippFindNextAttribute continues from the position kept in the response by the previous
    // lookup, so no other lookup on this response may come in between.
    int highest = 0;
    for (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER); a != nullptr;
         a = ippFindNextAttribute(response.get(), "job-id", IPP_TAG_INTEGER))
        highest = std::max(highest, ippGetInteger(a, 0));
    return highest;
}

bool CupsSpooler::CancelJob(int jobId, std::string* error) {
    return JobOperation(IPP_OP_CANCEL_JOB, jobId, error);
}

// Removes a queue from the scheduler. The request goes to the "/admin/" resource, where CUPS
// expects administrative operations, so the user may need rights or a login that the reading calls
// do not.
bool CupsSpooler::DeletePrinter(std::string_view printer, std::string* error) {
    if (!ValidPrinterName(printer)) {
        SetError(error, "not a printer name: \"" + std::string(printer) + "\"");
        return false;
    }
    Http http = Connect(server_, error);
    if (!http) return false;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    Ipp response(cupsDoRequest(http.get(), request, "/admin/"));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
        SetError(error, LastError("cannot delete the printer \"" + std::string(printer) + "\""));
        return false;
    }
    return true;
}

// Checks the name here because CupsPrintJob::Start passes it to libcups as it is. The job copies
// the server name and opens its own connection, so it does not depend on this spooler staying
// alive. The caller owns it, and destroying it before Finish cancels it.
std::unique_ptr<PrintJob> CupsSpooler::CreateJob(std::string_view printer, const JobOptions& options,
                                                 std::string* error) {
    if (!ValidPrinterName(printer)) {
        SetError(error, "not a printer name: \"" + std::string(printer) + "\"");
        return nullptr;
    }
    return CupsPrintJob::Start(server_, std::string(printer), options, error);
}

}  // namespace brisquel::spooler

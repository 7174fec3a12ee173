/*
 * Answers questions about one printer queue by asking the spooler afresh on each call, so no job
 * or port state is cached here. Only the name and the drive type are stored, both under one mutex.
 * Calls that need the name take a copy through GetName, which releases the lock before the spooler
 * is asked, so a slow scheduler does not hold up other threads.
 */
#include "devicectl/printer/CPrinter.h"

#include "devicectl/printer/JobStatusWord.h"
#include "devicectl/printer/PrinterMaintenance.h"

#include "driver/plugins/common/PrinterQueue.h"
#include "platform/spooler/CupsSpooler.h"

namespace brisquel::devicectl {

CPrinter::CPrinter() : CPrinter(nullptr, SystemClock()) {}

CPrinter::CPrinter(std::shared_ptr<spooler::Spooler> spooler) : CPrinter(std::move(spooler), SystemClock()) {}

// Members are initialised in the order the header declares them, so maintenance_ must stay below
// spooler_ and clock_. It is given the member spooler_, because the parameter may have been moved
// from by then.
CPrinter::CPrinter(std::shared_ptr<spooler::Spooler> spooler, Clock& clock)
    : spooler_(spooler ? std::move(spooler) : std::make_shared<spooler::CupsSpooler>()),
      clock_(clock),
      maintenance_(std::make_unique<PrinterMaintenance>(spooler_, clock_)) {}

// Defined here because the header only forward-declares PrinterMaintenance, and unique_ptr needs
// the complete type to delete it.
CPrinter::~CPrinter() = default;

void CPrinter::SetName(std::string_view name) {
    std::lock_guard lock(mutex_);
    name_ = name;
}

std::string CPrinter::GetName() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void CPrinter::SetDriveType(std::int32_t driveType) {
    std::lock_guard lock(mutex_);
    driveType_ = driveType;
}

std::int32_t CPrinter::GetDriveType() const {
    std::lock_guard lock(mutex_);
    return driveType_;
}

std::string InstanceIdFromDeviceUri(std::string_view uri) {
    constexpr std::string_view kScheme = "qovas:";
    constexpr std::string_view kUsb = "//usb/";
    if (!uri.starts_with(kScheme)) return {};
    const std::string_view rest = uri.substr(kScheme.size());
    if (rest.starts_with(kUsb)) {
        const std::string_view serial = rest.substr(kUsb.size());
        // A serial number holds no slash, so "//usb/AB/12" is refused as a whole and not cut
        // short.
        return serial.find('/') == std::string_view::npos ? std::string(serial) : std::string();
    }
    // Any other host form, and a path that is not absolute, names no device.
    if (rest.starts_with("//") || !rest.starts_with('/')) return {};
    return std::string(rest);
}

int CPrinter::GetInstanceID(std::string_view printerName, std::string* instanceId) const {
    const auto info = spooler_->GetPrinter(printerName);
    if (!info) return 0;
    std::string id = InstanceIdFromDeviceUri(driver::PortName(*info));
    // The limit counts the terminating NUL, so the longest id accepted has 1023 characters. The
    // caller's text is left untouched on each failure.
    if (id.empty() || id.size() >= kInstanceIdCapacity) return 0;
    if (instanceId != nullptr) *instanceId = std::move(id);
    return 1;
}

std::string CPrinter::PortName() const {
    const auto info = spooler_->GetPrinter(GetName());
    return info ? driver::PortName(*info) : std::string();
}

std::int32_t CPrinter::GetJobStatus(int jobId) const {
    spooler::JobInfo job;
    const spooler::JobLookup lookup = spooler_->GetJob(jobId, &job);
    // The lookup result goes along with the state, since the state was filled in only if the job
    // was found.
    return JobStatusWord(lookup, job.state);
}

std::optional<int> CPrinter::JobPagesDone(int jobId) const {
    spooler::JobInfo job;
    if (spooler_->GetJob(jobId, &job) != spooler::JobLookup::Found) return std::nullopt;
    return job.pagesDone;
}

bool CPrinter::CancelJob(int jobId) const {
    return spooler_->CancelJob(jobId);
}

// An empty list can mean either no open jobs or a spooler that did not answer.
std::vector<spooler::JobInfo> CPrinter::OpenJobs() const {
    return spooler_->ListJobs(GetName()).value_or(std::vector<spooler::JobInfo>{});
}

std::optional<spooler::JobInfo> CPrinter::JobDetails(int jobId) const {
    spooler::JobInfo job;
    if (spooler_->GetJob(jobId, &job) != spooler::JobLookup::Found) return std::nullopt;
    return job;
}

std::optional<int> CPrinter::HighestJobId() const {
    return spooler_->HighestJobId();
}

}  // namespace brisquel::devicectl

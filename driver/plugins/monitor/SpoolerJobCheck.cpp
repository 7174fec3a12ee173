/*
 * Answers two questions about a job by looking it up at the spooler anew on each call, keeping no
 * result. Check demands a job being processed on the given queue and explains a refusal; Holds
 * also takes one that is pending or held, and gives only yes or no.
 */
#include "driver/plugins/monitor/SpoolerJobCheck.h"

#include <strings.h>

#include <limits>

namespace brisquel::monitor {
namespace {

// Queue names are the same queue whatever their case, as the spooler takes them.
bool SameQueue(const std::string& a, const std::string& b) {
    // The sizes must match first: strncasecmp looks at a.size() bytes only, so "lab" would
    // otherwise equal "Label".
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

StartCheck SpoolerJobCheck::Check(const std::string& queue, std::uint32_t jobId) {
    const std::string job = "job " + std::to_string(jobId);
    // The spooler takes an int, so an id above 2147483647 would not survive the cast; it is
    // refused without asking, like 0.
    if (jobId == 0 || jobId > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return {StartVerdict::Refused, "the spooler has no " + job};
    spooler::JobInfo info;
    std::string error;
    switch (spooler_->GetJob(static_cast<int>(jobId), &info, &error)) {
        case spooler::JobLookup::Found:
            break;
        case spooler::JobLookup::Unknown:
            return {StartVerdict::Refused, "the spooler has no " + job};
        // Kept apart from Refused, because silence says nothing about the job.
        case spooler::JobLookup::Unreachable:
            return {StartVerdict::NoAnswer, "the spooler gave no answer about " + job +
                                                (error.empty() ? std::string() : " (" + error + ")")};
    }
    if (!SameQueue(info.queue, queue))
        return {StartVerdict::Refused, "the spooler has " + job + " on another queue than " + queue};
    // A job that is pending or held is refused here, though Holds says yes to it.
    if (info.state != spooler::JobState::Processing)
        return {StartVerdict::Refused, "the spooler does not run " + job + " now (state " +
                                           std::to_string(static_cast<int>(info.state)) + ")"};
    return {StartVerdict::Accepted, {}};
}

bool SpoolerJobCheck::Holds(const std::string& queue, std::uint32_t jobId) {
    if (jobId == 0 || jobId > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return false;
    spooler::JobInfo info;
    if (spooler_->GetJob(static_cast<int>(jobId), &info) != spooler::JobLookup::Found) return false;
    return SameQueue(info.queue, queue) &&
           (info.state == spooler::JobState::Pending || info.state == spooler::JobState::Held ||
            info.state == spooler::JobState::Processing);
}

}  // namespace brisquel::monitor

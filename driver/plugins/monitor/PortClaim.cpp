#include "driver/plugins/monitor/PortClaim.h"

#include <pwd.h>

#include <algorithm>

#include "driver/plugins/common/PortClaimMessage.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kStopLook = 200ms;

// The user name of `uid`; empty when the user directory has none.
std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return found->pw_name;
}

}  // namespace

bool PortClaim::Take(std::uint64_t owner, Holder holder) {
    const std::string name = holder.uid != static_cast<uid_t>(-1) ? UserName(holder.uid) : std::string();
    std::lock_guard lock(mutex_);
    if (owner_) return *owner_ == owner;
    owner_ = owner;
    holder_ = holder;
    holderName_ = name;
    labels_.clear();
    withdrawn_.clear();
    sentBack_.clear();
    unserved_.clear();
    changed_.notify_all();
    return true;
}

std::vector<std::uint32_t> PortClaim::End(std::uint64_t owner) {
    std::vector<std::uint32_t> sentBack;
    {
        std::lock_guard lock(mutex_);
        if (!OwnsLocked(owner)) return {};
        owner_.reset();
        holder_ = {};
        holderName_.clear();
        sentBack.assign(sentBack_.begin(), sentBack_.end());
        labels_.clear();
        withdrawn_.clear();
        sentBack_.clear();
    }
    changed_.notify_all();
    return sentBack;
}

bool PortClaim::Standing() const {
    std::lock_guard lock(mutex_);
    return owner_.has_value();
}

std::optional<std::uint64_t> PortClaim::Owner() const {
    std::lock_guard lock(mutex_);
    return owner_;
}

bool PortClaim::HeldBy(pid_t pid, uid_t uid) const {
    std::lock_guard lock(mutex_);
    return owner_ && holder_.pid == pid && holder_.uid == uid;
}

bool PortClaim::AddLabel(std::uint64_t owner, std::uint32_t jobId) {
    bool wasSentBack = false;
    {
        std::lock_guard lock(mutex_);
        if (!OwnsLocked(owner) || jobId == 0) return false;
        labels_.insert(jobId);
        withdrawn_.erase(jobId);
        wasSentBack = sentBack_.erase(jobId) > 0;
    }
    changed_.notify_all();
    return wasSentBack;
}

bool PortClaim::Withdraw(std::uint64_t owner, std::uint32_t jobId) {
    std::lock_guard lock(mutex_);
    if (OwnsLocked(owner)) {
        labels_.erase(jobId);
        withdrawn_.insert(jobId);
    }
    return FindFedLocked(jobId) != fed_.end();
}

std::deque<PortClaim::FedJob>::const_iterator PortClaim::FindFedLocked(std::uint32_t jobId) const {
    return std::find_if(fed_.begin(), fed_.end(), [jobId](const FedJob& job) { return job.jobId == jobId; });
}

void PortClaim::NoteFedLocked(std::uint32_t jobId, PortRecord::Print* print) {
    // A job let through again starts a new document: the end told is that one's.
    std::erase_if(fed_, [jobId](const FedJob& job) { return job.jobId == jobId; });
    // A print that reached the printer before this one and was not seen to leave it is ahead
    // of it there: the printer holds more than this job's data.
    fed_.push_back({jobId, DocEnd::OnItsWay, record_.Outside()});
    // No claim stands: the job is a print under way from now on, which a claim taken next
    // waits for (Take takes the same lock, so it cannot come between).
    if (!owner_ && print != nullptr) *print = record_.Begin();
    while (fed_.size() > kFedKept) fed_.pop_front();
}

std::optional<PortClaim::Admission> PortClaim::DecideLocked(std::uint32_t jobId,
                                                            std::chrono::steady_clock::time_point until,
                                                            bool stop, PortRecord::Print* print,
                                                            std::string_view owner) {
    if (!owner_ || labels_.contains(jobId)) {
        NoteFedLocked(jobId, print);
        return Admission::Feed;
    }
    // Another user's job is never the run's label: the scheduler sends a queue one job at a
    // time, so it goes back at once, never keeping the run's next label waiting behind it.
    if (!owner.empty() && !holderName_.empty() && owner != holderName_) {
        sentBack_.insert(jobId);
        return Admission::SendBack;
    }
    // A label the owner withdrew, or a job that is not named within the wait, is not one
    // of the run's: it waits at the spooler for the claim's end. Nor is a job older than
    // a label named already: the owner names its labels as the spooler numbers them, one
    // after another, so the scheduler is not kept waiting while the next label queues.
    const bool laterNamed = !labels_.empty() && *labels_.rbegin() > jobId;
    if (laterNamed || withdrawn_.contains(jobId) || stop || std::chrono::steady_clock::now() >= until) {
        sentBack_.insert(jobId);
        return Admission::SendBack;
    }
    return std::nullopt;
}

PortClaim::Admission PortClaim::Admit(std::uint32_t jobId, const std::atomic<bool>& stop,
                                      PortRecord::Print* print, std::string_view owner) {
    std::unique_lock lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + labelWait_;
    for (;;) {
        if (const auto decided = DecideLocked(jobId, until, stop, print, owner)) return *decided;
        changed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                    kStopLook, until - std::chrono::steady_clock::now()));
    }
}

std::optional<PortClaim::Admission> PortClaim::AdmitNow(std::uint32_t jobId,
                                                        std::chrono::steady_clock::time_point since,
                                                        std::string_view owner) {
    std::lock_guard lock(mutex_);
    return DecideLocked(jobId, since + labelWait_, false, nullptr, owner);
}

bool PortClaim::IsLabel(std::uint32_t jobId) const {
    std::lock_guard lock(mutex_);
    return owner_ && labels_.contains(jobId);
}

bool PortClaim::MayBeLabel(std::uint32_t jobId) const {
    std::lock_guard lock(mutex_);
    if (!owner_) return false;
    if (labels_.contains(jobId)) return true;
    const bool laterNamed = !labels_.empty() && *labels_.rbegin() > jobId;
    return !laterNamed && !sentBack_.contains(jobId) && !withdrawn_.contains(jobId) &&
           FindFedLocked(jobId) == fed_.end();
}

bool PortClaim::LabelOnPort(std::uint32_t jobId) const {
    std::lock_guard lock(mutex_);
    if (!owner_ || !labels_.contains(jobId)) return false;
    const auto it = FindFedLocked(jobId);
    return it != fed_.end() && it->ended == DocEnd::OnItsWay;
}

bool PortClaim::EndedNotLabel(std::uint32_t jobId) const {
    std::lock_guard lock(mutex_);
    if (!owner_ || labels_.contains(jobId)) return false;
    const auto it = FindFedLocked(jobId);
    return it != fed_.end() && it->ended != DocEnd::OnItsWay;
}

void PortClaim::Unsend(std::uint32_t jobId) {
    std::lock_guard lock(mutex_);
    sentBack_.erase(jobId);
}

bool PortClaim::Fed(std::uint32_t jobId) const {
    std::lock_guard lock(mutex_);
    return FindFedLocked(jobId) != fed_.end();
}

void PortClaim::NoteEnd(std::uint32_t jobId, bool whole) {
    std::lock_guard lock(mutex_);
    for (FedJob& job : fed_)
        if (job.jobId == jobId) {
            job.ended = whole ? DocEnd::Whole : DocEnd::CutShort;
            if (!whole && job.print == PrintOutcome::Awaited) job.print = PrintOutcome::Unheard;
        }
}

void PortClaim::NotePrint(std::uint32_t jobId, PrintOutcome outcome) {
    std::lock_guard lock(mutex_);
    for (FedJob& job : fed_)
        if (job.jobId == jobId) job.print = outcome;
}

void PortClaim::NoteWrite(std::uint32_t ofJob, PortRecord::Whose whose) {
    std::lock_guard lock(mutex_);
    for (FedJob& job : fed_)
        if (job.ended == DocEnd::OnItsWay && job.jobId != ofJob) job.disturbed = true;
    record_.Note(whose);
}

void PortClaim::NoteRawWrite(std::span<const std::uint8_t> bytes, PortRecord::Whose whose) {
    std::lock_guard lock(mutex_);
    for (FedJob& job : fed_)
        if (job.ended == DocEnd::OnItsWay) job.disturbed = true;
    record_.NoteRaw(bytes, whose);
}

void PortClaim::NoteUnserved(std::uint32_t jobId) {
    std::lock_guard lock(mutex_);
    if (!owner_ || !labels_.contains(jobId) || unserved_.size() >= kFedKept) return;
    unserved_.insert(jobId);
}

void PortClaim::NoteServed(std::uint32_t jobId) {
    std::lock_guard lock(mutex_);
    unserved_.erase(jobId);
}

std::uint32_t PortClaim::FedReply(std::uint32_t jobId) const {
    std::lock_guard lock(mutex_);
    const std::uint32_t unserved = unserved_.contains(jobId) ? driver::kFedUnserved : 0u;
    const auto it = FindFedLocked(jobId);
    if (it == fed_.end()) return unserved;
    std::uint32_t reply = driver::kFedToPrinter | driver::kFedTellsEnd | driver::kFedTellsPrint | unserved;
    if (it->ended == DocEnd::Whole) reply |= driver::kFedEndedWhole;
    if (it->print == PrintOutcome::Printed) reply |= driver::kFedPrinted;
    if (it->print == PrintOutcome::NotPrinted) reply |= driver::kFedNotPrinted;
    if (it->print == PrintOutcome::Unheard) reply |= driver::kFedPrintUnheard;
    if (it->ended == DocEnd::CutShort) reply |= driver::kFedCutShort;
    if (it->disturbed) reply |= driver::kFedDisturbed;
    return reply;
}

}  // namespace brisquel::monitor

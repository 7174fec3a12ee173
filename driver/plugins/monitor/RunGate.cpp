#include "driver/plugins/monitor/RunGate.h"

#include <algorithm>

#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::monitor {
namespace {

constexpr std::string_view kNotTheRuns = "a disc run holds the printer, and this is none of its requests";
constexpr std::string_view kJobEnded =
    "a disc run holds the printer, and its job's document was ended on the port: its filter is told to stop";
constexpr std::string_view kNeverAnswered =
    "a disc run holds the printer, which never answered that question";

bool SameBytes(const driver::BidiPacket& packet, std::span<const std::uint8_t> bytes) {
    const auto built = packet.bytes();
    return std::equal(built.begin(), built.end(), bytes.begin(), bytes.end());
}

std::string UidText(const std::optional<ipc::PeerCredentials>& peer) {
    return "uid " + (peer ? std::to_string(peer->uid) : std::string("-1"));
}

}  // namespace

bool RunGate::FilterPacket(std::span<const std::uint8_t> bytes) {
    return driver::IsItemGet(bytes) || SameBytes(driver::JobStartPacket(true), bytes);
}

bool RunGate::AsksNothingOfThePort(const driver::PipeRequest& request) {
    switch (request.code) {
        case driver::kPipeWriteNow:
        case driver::kPipePrintFile:
            return request.bare;
        case driver::kPipeTransaction:
        case driver::kPipeJobTransaction:
            return request.size <= 8 || request.data.empty();
        case driver::kPipeRead:
            return request.size == 0;
        default:
            return true;
    }
}

bool RunGate::FiltersAccount(const std::optional<ipc::PeerCredentials>& peer) const {
    return peer && peer->uid != 0 && std::find(trusted_.begin(), trusted_.end(), peer->uid) != trusted_.end();
}

bool RunGate::LabelsOwn(const driver::PipeRequest& request,
                        const std::optional<ipc::PeerCredentials>& peer) const {
    return claim_ != nullptr && request.code == driver::kPipeJobTransaction && FiltersAccount(peer) &&
           claim_->IsLabel(request.jobId);
}

bool RunGate::Runs(const driver::PipeRequest& request,
                   const std::optional<ipc::PeerCredentials>& peer) const {
    if (claim_ == nullptr || !claim_->Standing()) return false;
    if (peer && claim_->HeldBy(peer->pid, peer->uid)) return true;
    return LabelsOwn(request, peer) && FilterPacket(request.data);
}

bool RunGate::Passes(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer,
                     bool admissionMayCome) const {
    // Command files have a refusal of their own while a run holds the printer (for everyone);
    // requests that ask nothing of the port, and those that are no port requests, go on.
    if (claim_ == nullptr || request.code == driver::kPipePrintFile || AsksNothingOfThePort(request) ||
        !claim_->Standing())
        return true;
    // The run itself: the process that took the claim, as the kernel names both.
    if (peer && claim_->HeldBy(peer->pid, peer->uid)) return true;
    // The filter of one of the run's labels: its job's own packets, once the job socket has let
    // that label onto the port. As it comes, the filter may be ahead of its job's start and of
    // the run's naming it: a job that may still be a label is let wait for its start, and
    // judged then.
    return request.code == driver::kPipeJobTransaction && FiltersAccount(peer) &&
           FilterPacket(request.data) &&
           (admissionMayCome ? claim_->MayBeLabel(request.jobId) : claim_->LabelOnPort(request.jobId));
}

std::optional<driver::PipeReply> RunGate::Refusal(const driver::PipeRequest& request,
                                                  const std::optional<ipc::PeerCredentials>& peer,
                                                  bool admissionMayCome) const {
    if (Passes(request, peer, admissionMayCome)) return std::nullopt;
    // A question about the printer's items is answered with the printer's last answer to it.
    const bool question =
        (request.code == driver::kPipeTransaction || request.code == driver::kPipeJobTransaction) &&
        driver::IsItemGet(request.data);
    if (question) {
        if (const auto kept = answers_.Find(request.data)) {
            std::vector<std::uint8_t> packet = kept->packet;
            packet.resize(std::min<std::size_t>(packet.size(), request.size - 4));
            return driver::PipeReply{driver::kPipeReplyData, 0, std::move(packet)};
        }
    }
    // The filter of a job whose document was ended on the port (stopped as the run took the
    // printer): its job is over at the printer, and its backend ends it as cancelled. Asked
    // busy, the filter would ask again for a minute, and the scheduler, which waits for a job's
    // filters to end, would keep the queue from the run's next label all that while.
    if (request.code == driver::kPipeJobTransaction && FiltersAccount(peer) &&
        claim_->EndedNotLabel(request.jobId)) {
        if (log_)
            log_(peer, kJobEnded,
                 "refused request " + std::to_string(request.code) + " of " + UidText(peer) + " naming job " +
                     std::to_string(request.jobId) + ": " + std::string(kJobEnded));
        return driver::PipeReply{driver::kPipeFailed, 0, {}};
    }
    const std::string_view reason = question ? kNeverAnswered : kNotTheRuns;
    // A label's own filter storing the printer's items (an item set, which it goes on without)
    // is the run's: refused as every write not the label's is, but no refusal of anyone's to
    // log, so a run no other user touched leaves no refusal in the log.
    if (!question && LabelsOwn(request, peer)) return driver::PipeReply{driver::kPipeBusy, 0, {}};
    if (log_)
        log_(peer, reason,
             "refused request " + std::to_string(request.code) + " of " + UidText(peer) + ": " +
                 std::string(reason));
    return driver::PipeReply{driver::kPipeBusy, 0, {}};
}

}  // namespace brisquel::monitor

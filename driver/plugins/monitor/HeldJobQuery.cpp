#include "driver/plugins/monitor/HeldJobQuery.h"

#include <system_error>
#include <vector>

#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/PortRules.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kReplyPollStep = 250ms;
// How long the question waits for the port: the moment a single write or a reader's last read
// holds it; a document that holds it (its status thread runs) keeps the question off at once.
constexpr std::chrono::milliseconds kClaimSettle = 2000ms;
constexpr std::chrono::milliseconds kClaimSettleStep = 50ms;

bool TakePort(MonitorPort& port) {
    for (auto waited = 0ms;; waited += kClaimSettleStep) {
        {
            std::lock_guard lock(port.ClaimLock());
            if ((port.ClaimBitsLocked() & MonitorPort::kClaimDocument) == 0) {
                port.SetClaimBitsLocked(port.ClaimBitsLocked() | MonitorPort::kClaimDocument);
                return true;
            }
        }
        if (waited >= kClaimSettle || port.Session().StatusThreadRunning() || port.Session().Closing())
            return false;
        port.Session().Pause(kClaimSettleStep);
    }
}

}  // namespace

bool HeldJobQuery::Ask(MonitorPort& port, const std::string& printer) {
    const auto answer = [this] {
        {
            std::lock_guard lock(mutex_);
            ++answers_;
        }
        answered_.notify_all();
    };
    if (!monitor_.OpenJobOnPort(port, printer, 0, LanguageMonitor::kTransactionDocument, true)) {
        // Not reachable: a print's own start finds that out and says so.
        std::lock_guard lock(port.ClaimLock());
        port.SetClaimBitsLocked(port.ClaimBitsLocked() & ~MonitorPort::kClaimDocument);
        answer();
        return false;
    }
    // Once asked, only the printer's own "done" lets the page go: no answer, or one that is not
    // the job status, may hide a job held for a disc. A printer that takes no data now (out of
    // paper) cannot be asked, and takes the page only when it takes data again, in order.
    bool holds = false;
    const std::uint64_t mark = record_ != nullptr ? record_->Mark() : 0;
    const driver::BidiPacket query = driver::JobStatusQueryPacket();
    const PortResult asked = port.WriteToPort(query.bytes());
    if (asked.ok()) {
        holds = true;
        // The first job status reply decides; other packets that come first are passed over.
        std::vector<std::uint8_t> packet(2044);
        for (int look = 0; look < kLooks; ++look) {
            const std::size_t size = port.Session().WaitData(packet, kAnswerWait, kReplyPollStep);
            if (size == 0) break;
            const auto reply = std::span<const std::uint8_t>(packet).first(size);
            if (driver::IsJobActiveReply(reply)) break;
            if (driver::IsJobDoneReply(reply)) {
                holds = false;
                break;
            }
        }
    }
    if (!holds && record_ != nullptr) record_->SeenEmpty(mark);
    // Nothing was printed: the document ends without a flush. Whoever waits for the answer
    // hears it only once the document's last packets are written, so that nothing they write
    // next falls between them.
    port.KeepTail(kJobEndCommand);
    monitor_.EndDocPort(portName_);
    answer();
    return holds;
}

void HeldJobQuery::AskThread() {
    const auto port = monitor_.Find(portName_);
    if (port && TakePort(*port)) {
        Ask(*port, port->PrinterName());
    } else {
        std::lock_guard lock(mutex_);
        ++answers_;
    }
    {
        std::lock_guard lock(mutex_);
        asking_ = false;
    }
    answered_.notify_all();
}

bool HeldJobQuery::AskAfresh(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    const std::uint64_t before = answers_;
    if (!asking_) {
        if (thread_.joinable()) thread_.join();  // it has ended: asking_ is false
        asking_ = true;
        try {
            thread_ = std::thread([this] { AskThread(); });
        } catch (const std::system_error&) {
            asking_ = false;  // out of threads: the record answers
            return false;
        }
    }
    return answered_.wait_for(lock, wait, [&] { return answers_ != before; });
}

void HeldJobQuery::Stop() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        thread.swap(thread_);
    }
    if (thread.joinable()) thread.join();
}

}  // namespace brisquel::monitor

#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/PipeClient.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "sim/printer/status/StatusPrinter.h"

namespace brisquel::driver::test {

inline constexpr const char* kPort = "qovas:/dev/usb/lp0";

// The monitor's socket of one port with the virtual printer's status side behind it:
// transactions go to the printer and its answer comes back as the monitor sends it; a
// question (request 1005) gets the next scripted answer, or nobody to ask.
class PrinterPipe {
public:
    PrinterPipe() {
        const std::filesystem::path path = PipeClient::SocketPath(kPort);
        std::filesystem::create_directories(path.parent_path());
        listener_.emplace(std::move(*ipc::SeqPacketListener::Listen(path)));
        thread_ = std::thread([this] { Serve(); });
    }
    ~PrinterPipe() {
        stop_ = true;
        thread_.join();
    }

    sim::StatusPrinter& printer() { return printer_; }
    // The printer takes no set transaction (no reply, as a printer that went away).
    void RefuseSets(bool on) { refuseSets_ = on; }
    // The next `count` transactions are answered busy, as the daemon answers while the port
    // is not to be touched now; how many were.
    void AnswerBusy(int count) { busyLeft_ = count; }
    int answeredBusy() const { return answeredBusy_; }
    int refusedSets() const { return refusedSets_; }
    // Get-all replies leave these items out (a printer that does not report them).
    void Omit(std::set<std::uint16_t> keys) {
        std::lock_guard lock(mutex_);
        omitted_ = std::move(keys);
    }
    void ScriptAnswers(std::deque<std::int32_t> answers) {
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
    }
    std::vector<std::uint32_t> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // The jobs the transactions named (0: none).
    std::set<std::uint32_t> transactionJobs() {
        std::lock_guard lock(mutex_);
        return transactionJobs_;
    }
    // The set transactions the printer took, as bytes.
    std::vector<std::vector<std::uint8_t>> sets() {
        std::vector<std::vector<std::uint8_t>> out;
        for (const BidiPacket& p : printer_.Received()) {
            const auto s = p.selector();
            if (p.kind() == BidiPacket::kKindItems && s.size() == 3 && s[0] == 0x81 && s[2] == 0x01)
                out.emplace_back(p.bytes().begin(), p.bytes().end());
        }
        return out;
    }

private:
    void Serve() {
        using namespace std::chrono_literals;
        while (!stop_) {
            auto client = listener_->Accept(20ms);
            if (!client) continue;
            auto bytes = client->Receive(kMaxPipeMessageBytes, 2s);
            if (!bytes) continue;
            auto request = ParsePipeRequest(*bytes);
            if (!request) continue;
            client->Send(EncodePipeReply(Answer(*request)));
        }
    }

    PipeReply Answer(const PipeRequest& request) {
        if (request.code == kPipeAskUser) {
            std::lock_guard lock(mutex_);
            asked_.push_back(request.dialogId);
            std::int32_t answer = kNobodyToAsk;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            return {kPipeReplyData, static_cast<std::uint32_t>(answer), {}};
        }
        if (request.code != kPipeTransaction && request.code != kPipeJobTransaction)
            return {kPipeFailed, 0, {}};
        {
            std::lock_guard lock(mutex_);
            transactionJobs_.insert(request.jobId);
        }
        if (busyLeft_ > 0) {
            --busyLeft_;
            ++answeredBusy_;
            return {kPipeBusy, 0, {}};
        }
        const BidiPacket packet = BidiPacket::Parse(request.data);
        const auto s = packet.selector();
        if (refuseSets_ && s.size() == 3 && s[0] == 0x81 && s[2] == 0x01) {
            ++refusedSets_;
            return {kPipeNoReply, 0, {}};
        }
        printer_.Write(request.data);
        auto reply = printer_.Read();
        if (reply.empty()) return {kPipeNoReply, 0, {}};
        if (s.size() == 3 && s[0] == 0x81 && s[2] == 0xFF) reply = WithoutOmitted(reply);
        return {kPipeReplyData, 0, std::move(reply)};
    }

    std::vector<std::uint8_t> WithoutOmitted(const std::vector<std::uint8_t>& reply) {
        const BidiPacket packet = BidiPacket::Parse(reply);
        std::vector<std::uint8_t> out(reply.begin(), reply.begin() + 8);  // A5, length, flags, E0 81 00 FF
        std::vector<std::uint8_t> body;
        std::uint16_t count = 0;
        std::lock_guard lock(mutex_);
        for (const BidiItem& item : packet.items()) {
            if (omitted_.contains(item.key)) continue;
            item.AppendTo(body);
            ++count;
        }
        out.push_back(static_cast<std::uint8_t>(count >> 8));
        out.push_back(static_cast<std::uint8_t>(count));
        out.insert(out.end(), body.begin(), body.end());
        out[1] = static_cast<std::uint8_t>((out.size() - 3) >> 8);
        out[2] = static_cast<std::uint8_t>(out.size() - 3);
        return out;
    }

    sim::StatusPrinter printer_;
    std::optional<ipc::SeqPacketListener> listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> refuseSets_{false};
    std::atomic<int> refusedSets_{0};
    std::atomic<int> busyLeft_{0};
    std::atomic<int> answeredBusy_{0};
    std::mutex mutex_;
    std::deque<std::int32_t> answers_;
    std::vector<std::uint32_t> asked_;
    std::set<std::uint16_t> omitted_;
    std::set<std::uint32_t> transactionJobs_;
};

}  // namespace brisquel::driver::test

#include "driver/plugins/monitor/PortReader.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/monitor/BidiSession.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using driver::BidiPacket;

constexpr std::chrono::milliseconds kIdleStep = 99ms;
constexpr std::chrono::milliseconds kStartWait = 10000ms;
// A read of a port that is not parallel returns after this long without data, so that the
// thread notices that it was stopped or made inactive.
constexpr std::chrono::milliseconds kReadPoll = 100ms;
// Parallel ports: the pause before each read, and the read's own time-out.
constexpr std::chrono::milliseconds kParallelWaitDialog = 250ms;
constexpr std::chrono::milliseconds kParallelWaitJobData = 2000ms;
constexpr std::chrono::milliseconds kParallelWait = 100ms;
constexpr std::chrono::milliseconds kParallelRead = 250ms;

constexpr std::size_t kHeaderBytes = 5;  // A5, length, flags, kind

std::size_t DeclaredSize(std::span<const std::uint8_t> held) {
    return static_cast<std::size_t>((held[1] << 8) | held[2]) + 3;
}

}  // namespace

PortReader::~PortReader() {
    Stop();
}

bool PortReader::Start() {
    if (thread_.joinable()) return true;
    stop_ = false;
    try {
        thread_ = std::thread([this] { ReaderThread(); });
    } catch (const std::system_error&) {
        return false;
    }
    session_.Waits().WaitFor(kStartWait, kIdleStep, [this] { return started_.load(); });
    return true;
}

void PortReader::Stop() {
    stop_ = true;
    session_.Waits().Notify();
    if (thread_.joinable()) thread_.join();
}

void PortReader::SetActive(bool active) {
    active_ = active;
    session_.Waits().Notify();
}

void PortReader::ReaderThread() {
    started_ = true;
    session_.Waits().Notify();
    while (!stop_) {
        if (!active_) {
            session_.Waits().Pause(kIdleStep, [this] { return active_ || stop_; });
            continue;
        }
        if (auto packet = ReadPacket()) session_.PushPacket(*packet);
    }
    started_ = false;
}

std::optional<std::vector<std::uint8_t>> PortReader::ReadPacket() {
    const ReadClaim claim = session_.ClaimForRead();
    if (claim == ReadClaim::Failed) {
        session_.Waits().Pause(kIdleStep, [this] { return stop_.load(); });
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> delivered;
    for (;;) {
        const bool complete = !gathered_.empty() && (gathered_[3] & BidiPacket::kFlagMoreFragments) == 0;
        // Made inactive between fragments: what was gathered goes out as it is.
        if (complete || (!gathered_.empty() && !KeepReading())) {
            delivered = std::move(gathered_);
            gathered_.clear();
            break;
        }
        auto raw = ReadRawPacket();
        if (!raw) break;  // nothing more for now; fragments gathered so far wait for the rest
        if (!gathered_.empty() && (*raw)[4] == gathered_[4]) {
            // The next fragment of the same kind: its body follows, its flags take over.
            if (gathered_.size() + raw->size() - kHeaderBytes > BidiPacket::kMaxBytes) {
                gathered_.clear();
                break;
            }
            const std::size_t length = DeclaredSize(gathered_) - 3 + DeclaredSize(*raw) - 3 - 2;
            gathered_.insert(gathered_.end(), raw->begin() + kHeaderBytes, raw->end());
            gathered_[1] = static_cast<std::uint8_t>(length >> 8);
            gathered_[2] = static_cast<std::uint8_t>(length & 0xFF);
            gathered_[3] = (*raw)[3];
        } else {
            gathered_ = std::move(*raw);
        }
    }
    if (claim == ReadClaim::Taken) session_.ReleaseReadClaim();
    return delivered;
}

std::optional<std::vector<std::uint8_t>> PortReader::ReadRawPacket() {
    for (;;) {
        held_.erase(held_.begin(), std::find(held_.begin(), held_.end(), BidiPacket::kStartByte));
        if (held_.size() >= 4) {
            const std::size_t whole = DeclaredSize(held_);
            if (whole > BidiPacket::kMaxBytes || whole < kHeaderBytes) {
                // Not a packet we can hold: look for the next start byte.
                held_.erase(held_.begin());
                continue;
            }
            if (held_.size() >= whole) {
                std::vector<std::uint8_t> packet(held_.begin(),
                                                 held_.begin() + static_cast<std::ptrdiff_t>(whole));
                held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(whole));
                if (held_.size() > kMaxCarryBytes) held_.resize(kMaxCarryBytes);
                return packet;
            }
        }
        if (!KeepReading() || !ReadPiece()) return std::nullopt;
    }
}

bool PortReader::ReadPiece() {
    std::array<std::uint8_t, PortIo::kReadPieceBytes> piece{};
    PortResult result;
    if (session_.Parallel()) {
        const auto wait = session_.DialogOpen()       ? kParallelWaitDialog
                          : session_.JobDataFlowing() ? kParallelWaitJobData
                                                      : kParallelWait;
        session_.Waits().Pause(wait, [this] { return stop_.load(); });
        std::lock_guard lock(session_.PortIoLock());
        result = session_.port().Read(piece, kParallelRead);
    } else {
        result = session_.port().Read(piece, kReadPoll);
    }
    const std::size_t n = std::min(result.bytes, piece.size());
    held_.insert(held_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    if (result.error == PortError::Gone) {
        session_.OnPortGone();
        // Do not spin on a port that is gone; look again after a pause.
        session_.Waits().Pause(kIdleStep, [this] { return stop_.load(); });
        return false;
    }
    if (n > 0) session_.OnPortAlive();
    return n > 0;
}

}  // namespace brisquel::monitor

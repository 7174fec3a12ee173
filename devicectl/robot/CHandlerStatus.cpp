// The status poll of CHandler: the exchange itself, the time-out sequence with its reporting
// thread, the reopen of a lost port and the cover and ink-button handling.

#include <cerrno>
#include <thread>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/robot/CHandler.h"
#include "devicectl/robot/RobotStatus.h"
#include "platform/serial/CSerialException.h"

namespace rondelinectrl {

using brisquel::serial::CSerialException;

// The time-out reporter of one poll cycle and the two words it shares with the poll: the
// answered flag (set by the poll) and the end of the thread (seen by the poll). Destruction
// tells the thread the poll is over and waits for it, so no path leaves it running.
class CHandler::TimeoutWatch {
public:
    TimeoutWatch() = default;
    ~TimeoutWatch() {
        answered = true;
        if (thread.joinable()) thread.join();
    }
    TimeoutWatch(const TimeoutWatch&) = delete;
    TimeoutWatch& operator=(const TimeoutWatch&) = delete;

    bool Started() const { return thread.joinable(); }

    std::atomic<bool> answered{false};
    std::atomic<bool> ended{false};
    std::thread thread;
};

namespace {

enum class PollOutcome { Status, Drained, Failed };

}  // namespace

void CHandler::RunTimeoutThread(TimeoutWatch& watch, std::uint32_t seconds) {
    const std::uint64_t start = clock_.NowMs();
    // The sequence's end (code 4) is told exactly when its start (codes 1 and 2) was: a poll
    // answered before the sequence began, or while another poll's sequence was being told,
    // tells the caller nothing. Only one sequence is told at a time.
    bool begun = false;
    bool told = false;
    for (;;) {
        if (watch.answered.load()) break;
        Sleep(100);
        if (!begun) {
            bool idle = false;
            if (!timeoutActive_.compare_exchange_strong(idle, true)) continue;
            begun = true;
            told = HasCallback();
            if (told) {
                Report(RobotEventKind::LinkTimeout, 1, 0);
                Report(RobotEventKind::LinkTimeout, 2, timeoutReason_.load());
            }
            continue;
        }
        const std::uint64_t elapsed = clock_.NowMs() - start;
        if (told) {
            if (Report(RobotEventKind::LinkTimeout, 3, static_cast<std::uint32_t>(elapsed)) == 0) break;
        } else if (elapsed >= std::uint64_t{seconds} * 1000) {
            // Nobody to ask: the sequence ends as if the caller gave up at its deadline.
            break;
        }
    }
    if (told) Report(RobotEventKind::LinkTimeout, 4, 0);
    if (begun) timeoutActive_ = false;
    watch.ended = true;
}

bool CHandler::Reopen() {
    Trace("CHandler::Reopen");
    try {
        if (!HoldDrives()) throw CSerialException(EBUSY);
        link_.OpenRondeline(devicePath_, kBaudNormal, 0, 0, kReadConstantMs, 0, 0, kPulseMs);
        ReleaseDrives();
        link_.ResetRondeline();
        link_.RXbyte();
        return true;
    } catch (const CSerialException&) {
        if (restarter_ && restarter_->FindDevicePath(bridgeDeviceId_).empty())
            restarter_->RestartDevice(restartDeviceId_);
        if (drivesHeld_) ReleaseDrives();
        Sleep(100);
        return false;
    }
}

// One status exchange: 0xEF, then the acknowledgement and the two status bytes. A wrong
// acknowledgement is a failed poll, like a missing byte. After a failure (drain) the poll
// also takes what else waits on the line: stray bytes mean the exchange may be out of step,
// so it is repeated.
static PollOutcome PollOnce(CLoader& link, bool drain, std::uint32_t* status) {
    auto& port = link.Device();
    port.ClearError();
    port.PurgeOutput();
    link.TXbyte(RobotByte::Status);
    const std::uint8_t ack = link.RXbyte();
    const std::uint8_t low = link.RXbyte();
    const std::uint8_t high = link.RXbyte();
    if (ack != RobotByte::Ack) return PollOutcome::Failed;
    if (drain) {
        std::uint8_t rest[1024];
        if (port.Read(rest) > 0) return PollOutcome::Drained;
    }
    *status = static_cast<std::uint32_t>(high) * 256 + low;
    return PollOutcome::Status;
}

std::uint32_t CHandler::GetStatus(bool noAck, bool notify, std::uint32_t seconds) {
    Trace("CHandler::GetStatus");
    timeoutReason_ = 4;
    bool coverSeen = false;
    std::uint64_t coverSince = 0;
    for (;;) {
        std::uint32_t status = 0;
        {
            TimeoutWatch watch;
            const std::uint64_t start = clock_.NowMs();
            bool drain = false;
            for (;;) {
                if (!link_.IsOpen()) return RobotResult::LinkLost;
                PollOutcome outcome;
                try {
                    outcome = PollOnce(link_, drain, &status);
                } catch (const CSerialException&) {
                    outcome = PollOutcome::Failed;
                }
                if (outcome == PollOutcome::Status) break;
                if (outcome == PollOutcome::Drained) {
                    drain = false;
                    continue;
                }
                drain = true;
                if (!watch.Started())
                    watch.thread = std::thread([this, &watch, seconds] { RunTimeoutThread(watch, seconds); });
                else if (watch.ended.load())
                    return RobotResult::LinkLost;
                if (clock_.NowMs() - start < std::uint64_t{seconds} * 1000) continue;
                for (;;) {
                    Reopen();
                    if (watch.ended.load()) return RobotResult::LinkLost;
                    if (link_.IsOpen()) break;
                }
            }
            status_ = status;
            watch.answered = true;
            while (watch.Started() && !watch.ended.load()) Sleep(100);
        }

        // Cover and ink button; only a status with the unit-error bit carries them.
        if (!(status & kStatusError)) return status;
        try {
            if (status & kStatusCover) {
                if (!coverSeen) {
                    if (!notify) return status;
                    coverSeen = true;
                    coverSince = clock_.NowMs();
                    Report(RobotEventKind::CoverOpened);
                } else if (!HasCallback() && clock_.NowMs() - coverSince >= std::uint64_t{seconds} * 1000) {
                    // Nobody is told about the cover: the wait for it ends at its deadline.
                    return status;
                }
                if ((status & kStatusFirstSelector) && !noAck) {
                    Command(RobotCommand::ROBO_EJECTSTART);
                } else if ((status & kStatusSecondSelector) && !noAck) {
                    if ((status & kStatusInkBusy) || !HasCallback()) {
                        Sleep(kPollPauseMs);
                        continue;
                    }
                    if (Report(RobotEventKind::InkButton) != 0) continue;
                    Send(RobotByte::InkChangePosition);
                    ReadAck("action");
                    changeInk_ = true;
                } else {
                    Report(RobotEventKind::CoverStillOpen);
                    Sleep(100);
                }
                continue;
            }
            if (!coverSeen) return status;
            coverSeen = false;
            if (!HasCallback()) continue;
            if (Report(RobotEventKind::CoverClosed) == 0) return status;
            if (noAck) continue;
            Send(RobotByte::Continue);
            ReadAck("action");
        } catch (const CSerialException&) {
            // The next cycle's poll meets the broken link and handles it.
        }
    }
}

}  // namespace rondelinectrl

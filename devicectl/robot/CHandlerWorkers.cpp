// The robot workers of CHandler: a robot action with its attention dialogue, and the wait
// for the unit.

#include <algorithm>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/robot/CHandler.h"
#include "devicectl/robot/RobotStatus.h"
#include "platform/serial/CSerialException.h"

namespace rondelinectrl {

using brisquel::serial::CSerialException;

namespace {

// The outside print's feed (0x34) prints too: its caller can stop it like any print.
bool IsPrintAction(std::uint8_t action) {
    return action == 1 || (action >= 38 && action <= 41) || action == 0x34;
}

}  // namespace

WorkerStart CHandler::Action(const RobotCallbackRecord& record, std::uintptr_t context, std::uint32_t action,
                             ContinueGate continueGate) {
    Trace("CHandler::Action");
    const bool had = hasCallback_.exchange(!record.IsEmpty());
    const std::uintptr_t oldContext = context_.exchange(context);
    const WorkerStart start = frame_.Start(record, context, [this, action, gate = std::move(continueGate)] {
        return RunActionThread(action, gate);
    });
    if (start == WorkerStart::Refused) {
        hasCallback_ = had;
        context_ = oldContext;
    }
    return start;
}

WorkerStart CHandler::Wait(const RobotCallbackRecord& record, std::uintptr_t context) {
    Trace("CHandler::Wait");
    const bool had = hasCallback_.exchange(!record.IsEmpty());
    const std::uintptr_t oldContext = context_.exchange(context);
    const WorkerStart start = frame_.Start(record, context, [this] { return RunWaitThread(); });
    if (start == WorkerStart::Refused) {
        hasCallback_ = had;
        context_ = oldContext;
    }
    return start;
}

std::uint32_t CHandler::PollSettled(bool afterAction) {
    std::uint32_t status = Poll();
    const std::uint64_t start = clock_.NowMs();
    bool told = false;
    while (!Negative(status) && (status & kStatusBusy) && !(status & kStatusError)) {
        if (!told && clock_.NowMs() - start >= std::uint64_t{kMoveSeconds} * 1000) {
            told = true;
            Log(afterAction ? "Unit is still busy after its action!"
                            : "Unit is still busy before its action!");
            // Nobody can be asked: the action ends here, as one that failed.
            if (!HasCallback()) return status | kStatusError;
            // A slow move is still a move, not a unit error the robot never reported: the
            // caller keeps its ticks and decides (a run asks its user once the move has
            // stood too long without progress).
        }
        // A move cannot be stopped half-way, but the caller may stop waiting for it (a Stop or
        // a quit): the robot finishes its move on its own. The tick carries the milliseconds
        // the robot has been moving, so the caller can tell a stuck move from a slow one.
        if (HasCallback()) {
            const auto moving = static_cast<std::uint32_t>(clock_.NowMs() - start);
            if (Report(RobotEventKind::Tick, 0, std::max<std::uint32_t>(moving, 1)) == 0)
                return RobotResult::Cancelled;
        }
        Sleep(kPollPauseMs);
        status = Poll();
    }
    return status;
}

std::uint32_t CHandler::EndSequence(bool abort) {
    const std::uint8_t bytes[] = {RobotByte::EndAction, RobotByte::EndSecond, RobotByte::EndThird,
                                  RobotByte::AbortLast};
    std::uint32_t status = 0;
    for (std::size_t i = 0; i < (abort ? 4u : 3u); ++i) {
        Send(bytes[i]);
        ReadAck("action");
        status = PollSettled();
        if (status == RobotResult::Cancelled) return status;
    }
    return status;
}

std::uint32_t CHandler::RunActionThread(std::uint32_t action, const ContinueGate& continueGate) {
    Trace("CHandler::RunActionThread");
    const auto command = static_cast<std::uint8_t>(action & 0xFF);
    actionInDoubt_ = false;
    try {
        // A robot still moving (a move whose wait was given up) would refuse the action: it is
        // waited for first. Still busy at the deadline, the action is not sent and the caller
        // hears of it as a unit error of this action.
        std::uint32_t status = PollSettled(false);
        if (Negative(status)) return RobotResult::LinkLost;
        if (status == RobotResult::Cancelled) return status;
        if (!(status & kStatusBusy)) {
            Send(command);
            if (!ReadAck("action")) actionInDoubt_ = true;
            if (IsPrintAction(command)) {
                const std::uint64_t start = clock_.NowMs();
                for (;;) {
                    status = Poll();
                    if (Negative(status)) return RobotResult::LinkLost;
                    // With nobody to ask, the print ends at its deadline as if told to stop.
                    const bool expired =
                        !HasCallback() && clock_.NowMs() - start >= std::uint64_t{kPrintSeconds} * 1000;
                    if (expired || Report(RobotEventKind::Tick) == 0) {
                        // Told to stop: no acknowledgement is read for this one.
                        Send(RobotByte::StopPrint);
                        break;
                    }
                    if (!(status & kStatusBusy)) break;
                    Sleep(kPollPauseMs);
                }
            }
            // The action is done when the robot has stopped moving: the next command that
            // needs an idle robot would be refused before.
            status = PollSettled();
            if (Negative(status)) return RobotResult::LinkLost;
            if (status == RobotResult::Cancelled) return status;
        }
        for (;;) {
            if (!(status & kStatusError)) return status;
            const std::uint32_t first = Report(RobotEventKind::ActionFailed, action, status);
            if (first == CallbackAnswer::InputEmpty) return RobotResult::InputEmpty;
            if (first == 0) {
                Send(RobotByte::Decline);
                ReadAck("action");
            }
            std::uint32_t answer = 0;
            const std::uint64_t asked = clock_.NowMs();
            for (bool firstPoll = true; answer == 0; firstPoll = false) {
                // The caller answers 0 while nobody has decided: ask again at a steady pace.
                if (!firstPoll) Sleep(kPollPauseMs);
                status = GetStatus(true, true, kStatusSeconds);
                if (Negative(status)) return RobotResult::LinkLost;
                const std::uint32_t kind = (status & kStatusFirstSelector) ? RobotEventKind::UnitErrorBit0
                                           : (status & kStatusSecondSelector)
                                               ? RobotEventKind::UnitErrorBit1
                                               : RobotEventKind::UnitErrorOther;
                // Without a record nobody can answer: the error wait ends as an abort. So
                // does a question left unanswered past its deadline.
                answer = Report(kind, action, status, CallbackAnswer::Abort);
                if (answer == 0 && clock_.NowMs() - asked >= std::uint64_t{kAttentionSeconds} * 1000) {
                    Log("Unit error was not answered; the action is aborted.");
                    answer = CallbackAnswer::Abort;
                }
            }
            if (answer == CallbackAnswer::Continue) {
                // Whether the robot finishes the failed action or only clears the error, its
                // status does not tell.
                actionInDoubt_ = true;
                if (action & kEndFlag) return EndSequence(false);
                // The robot's Continue picks again (or finishes the move): a blank it would take
                // goes only past the caller's gate, asked now, however long the question stood.
                if (continueGate && !continueGate()) {
                    EndSequence(true);
                    return RobotResult::InputEmpty;
                }
                Send(RobotByte::Continue);
                ReadAck("action");
                status = PollSettled();
                if (Negative(status)) return RobotResult::LinkLost;
                if (status == RobotResult::Cancelled) return status;
            } else if (answer == CallbackAnswer::Abort) {
                EndSequence(true);
                return RobotResult::Cancelled;
            }
        }
    } catch (const CSerialException&) {
        return RobotResult::LinkLost;
    }
}

std::uint32_t CHandler::RunWaitThread() {
    Trace("CHandler::RunWaitThread");
    const std::uint32_t remembered = status_.load();
    const std::uint64_t start = clock_.NowMs();
    for (;;) {
        const std::uint32_t status = Poll();
        if (Negative(status)) return RobotResult::LinkLost;
        if (status & kStatusPrintHeld) return status;
        if (HasCallback()) {
            if (Report(RobotEventKind::Tick) == 0) return status;
        } else if (clock_.NowMs() - start >= std::uint64_t{kStatusSeconds} * 1000) {
            // Nobody can end this wait: it ends at its deadline with the status as it is.
            return status;
        }
        if (status != remembered) return status;
        Sleep(kPollPauseMs);
    }
}

}  // namespace rondelinectrl

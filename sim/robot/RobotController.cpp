/*
 * Simulates the robot's controller: bytes from the PC go in, reply bytes come out, and the discs,
 * errors, counters and flash are tracked in between. Receive hands each byte to the command
 * protocol or to the boot loader, as the speed last given to SetLineSpeed picks, and Idle sends
 * what has to wait for a quiet line. An action only gets an end time when it starts; its disc
 * moves happen in FinishAction, which Advance calls once the clock has reached that time. The
 * entry points lock mutex_, while helpers such as Advance, Deaf and Command count on the caller
 * holding it. Observers and the tray gate are therefore called under that lock.
 */
#include "sim/robot/RobotController.h"

#include <algorithm>
#include <utility>

namespace brisquel::sim {

namespace {

// Command asks this last, after the bytes that have a case of their own there. Accepted numbers
// without a case in FinishAction (22, 24, 0xD8, 0xDA, 0xDB) still take their time and reach the
// observer, but move no disc.
bool IsAction(std::uint8_t byte) {
    switch (byte) {
        case 1:
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 15:
        case 20:
        case 22:
        case 24:
        case 29:
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
        case 41:
        case 0x34:
        case 0xD8:
        case 0xDA:
        case 0xDB:
            return true;
        default:
            return false;
    }
}

// 0x34 prints too but is left out, so the stop command 0xDE has to test for it separately.
bool IsPrintAction(std::uint8_t byte) {
    return byte == 1 || (byte >= 38 && byte <= 41);
}

// Actions whose arm reaches into the burner tray.
bool TouchesBurnerTray(std::uint8_t byte) {
    switch (byte) {
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 15:
        case 29:
        case 36:
        case 37:
            return true;
        default:
            return false;
    }
}

std::string Hex(std::uint8_t byte) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 0x0F];
}

}  // namespace

bool IsRobotAction(std::uint8_t byte) {
    return IsAction(byte);
}

// The match is exact and case-sensitive; an unknown name gives no value, so the caller can tell it
// from a real choice.
std::optional<RobotController::BusyManner> BusyMannerFromName(std::string_view name) {
    if (name == "answer") return RobotController::BusyManner::Answer;
    if (name == "silent") return RobotController::BusyManner::Silent;
    return std::nullopt;
}

const char* BusyMannerName(RobotController::BusyManner manner) {
    return manner == RobotController::BusyManner::Silent ? "silent" : "answer";
}

RobotController::RobotController(Clock& clock)
    : clock_(clock), ram_(kUtilitySize, 0xFF), flash_(kFlashSize, 0xFF) {}

// Any speed but 115200 means the command protocol. Half-finished exchanges of both protocols are
// dropped, so the first byte at the new speed starts afresh; a running action, the unit error and
// the flash contents carry over.
void RobotController::SetLineSpeed(std::uint32_t baud) {
    std::lock_guard guard(mutex_);
    loaderMode_ = baud == 115200;
    loader_ = LoaderState::Handshake;
    sawAA_ = false;
    expect_ = Expect::Command;
    pending33_ = false;
}

std::vector<std::uint8_t> RobotController::Receive(std::span<const std::uint8_t> bytes) {
    std::lock_guard guard(mutex_);
    std::vector<std::uint8_t> out;
    if (silent_ || LinkLostByCommand()) return out;
    // The busy test is made for each byte, since a byte can itself start an action: in the silent
    // manner, whatever follows an action byte in the same batch is dropped while that action runs.
    for (std::uint8_t byte : bytes) {
        // A controller busy with a move that does not answer meanwhile drops what arrives.
        if (Deaf()) continue;
        // Matches only where the byte would be read as a new command, not as an argument or as the
        // byte after a 0x33. The command is neither journalled nor run, and the rest of the batch
        // goes with it, but replies to earlier bytes are still returned. With silentMs 500 at
        // clock 2000 the link is dead until 2500; without a value it stays dead.
        if (loseCommand_ && !loaderMode_ && expect_ == Expect::Command && !pending33_ &&
            byte == loseCommand_->command) {
            const auto silentMs = loseCommand_->silentMs;
            loseCommand_.reset();
            lostLinkUntil_ = silentMs ? clock_.NowMs() + *silentMs : UINT64_MAX;
            return out;
        }
        if (loaderMode_)
            ReceiveLoader(byte, out);
        else
            ReceiveNormal(byte, out);
    }
    return out;
}

// Meant to be called when the line is quiet, because a call settles a lone 0x33 as the counter
// query. In the loader's Verify state each call sends the next block instead.
std::vector<std::uint8_t> RobotController::Idle() {
    std::lock_guard guard(mutex_);
    std::vector<std::uint8_t> out;
    if (silent_ || LinkLostByCommand() || Deaf()) return out;
    if (loaderMode_) {
        if (loader_ == LoaderState::Verify) VerifyBlock(out);
        return out;
    }
    // A delayed acknowledgement leaves from here alone, so it goes out at the first idle call at
    // or after its time, not at that exact moment.
    if (lateAckAt_ && clock_.NowMs() >= *lateAckAt_) {
        lateAckAt_.reset();
        out.push_back(0xA5);
    }
    if (pending33_) {
        // No 0xCC followed: it was the counter query after all.
        pending33_ = false;
        Ack(0x33, out);
        Counter(totalZ_, out);
    }
    return out;
}

// Lets the server hold back Idle longer after a 0x33. If Idle came too early, the counter would be
// sent, and the 0xCC arriving after it would be reported as an unknown command.
bool RobotController::AwaitsVersionSecondByte() {
    std::lock_guard guard(mutex_);
    return pending33_;
}

// ---- command protocol ------------------------------------------------------------------

void RobotController::ReceiveNormal(std::uint8_t byte, std::vector<std::uint8_t>& out) {
    // An action whose time is up must end before the byte is read, or a status query would still
    // see it as busy.
    Advance();
    // A byte that an earlier command waits for is used up here and returns, so it reaches neither
    // the journal nor Command, even if its value equals a command byte.
    switch (expect_) {
        case Expect::BuzzerState:
            expect_ = Expect::Command;
            out.push_back(byte);
            return;
        case Expect::SettingValue:
            expect_ = Expect::Command;
            // Command stores just 0x60 to 0x66 in pendingSetting_, so the index runs from 0 to 6:
            // the value sent after 0x63 lands in bytes[3].
            settings_.bytes[pendingSetting_ - 0x60] = byte;
            return;
        case Expect::Value16Low:
            expect_ = Expect::Value16High;
            settings_.value16 = byte;
            return;
        case Expect::Value16High:
            expect_ = Expect::Command;
            // The low byte came first: 0x34 then 0x12 gives 0x1234. When truncation is on, the
            // high byte is still taken off the line but dropped, and the value stays 0x0034.
            if (!truncatesValue16_)
                settings_.value16 = static_cast<std::uint16_t>(settings_.value16 | byte << 8);
            return;
        case Expect::ParkConsent:
            expect_ = Expect::Command;
            if (byte == 0xAA) {
                parked_ = true;
                out.push_back(0x55);
                return;
            }
            // Anything but 0xAA ends the wait for consent and is read below as an ordinary
            // command.
            break;
        case Expect::Command:
            break;
    }
    // A journal for tests; a long-running simulator keeps only the recent part of it.
    if (received_.size() >= 65536) received_.erase(received_.begin(), received_.begin() + 32768);
    received_.push_back(byte);
    if (pending33_) {
        pending33_ = false;
        if (byte == 0xCC) {
            // The version query follows the reset pulse of a new connection, which a
            // pseudo-terminal cannot carry: a unit error left standing (by a program that died
            // in it) is cleared here as the pulse clears it on a real controller.
            if (!action_) errorBits_ = 0;
            if (versionUnanswered_) return;
            // The version goes out low byte first: 0x0123 is sent as A5 23 01. It does not pass
            // through Ack, so acknowledgement faults set for 0x33 act on the counter query alone.
            out.push_back(0xA5);
            out.push_back(static_cast<std::uint8_t>(version_ & 0xFF));
            out.push_back(static_cast<std::uint8_t>(version_ >> 8));
            return;
        }
        // A different command followed the 0x33, which makes that one the counter query. Its
        // answer must go out before the new command is handled, as the PC reads replies in the
        // order it asked.
        Ack(0x33, out);
        Counter(totalZ_, out);
    }
    Command(byte, out);
    // With garbageSkip_ at 1 and one command per batch, the first reply passes unchanged and the
    // second is followed by the garbage, once. Paths that returned above, such as the version
    // answer or the buzzer echo, do not count.
    if (!out.empty() && !garbage_.empty()) {
        if (garbageSkip_ > 0) {
            --garbageSkip_;
        } else {
            out.insert(out.end(), garbage_.begin(), garbage_.end());
            garbage_.clear();
        }
    }
}

// Spends at most one fault per call, in the order drop, alter, delay. With one drop and one
// alteration set, the first acknowledgement is missing, the second is 0x00 and the third is 0xA5.
// Only this byte is affected: data that follows it is still sent and the command still takes
// effect.
void RobotController::Ack(std::uint8_t command, std::vector<std::uint8_t>& out) {
    if (dropAck_[command] > 0) {
        --dropAck_[command];
        return;
    }
    if (alterAck_[command] > 0) {
        --alterAck_[command];
        out.push_back(0x00);
        return;
    }
    // The exchange empties the entry, so the delay applies once; Idle sends the byte when it is
    // due.
    if (const auto late = std::exchange(delayAck_[command], std::nullopt)) {
        lateAckAt_ = clock_.NowMs() + *late;
        return;
    }
    out.push_back(0xA5);
}

// Sends the value high byte first, then the sum of its four bytes modulo 256. 300 goes out as 00
// 00 01 2C with the sum 2D, or 2E when a bad checksum is asked for. The shift must be signed,
// since the loop ends when it falls to -8.
void RobotController::Counter(std::uint32_t value, std::vector<std::uint8_t>& out) {
    std::uint8_t sum = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<std::uint8_t>(value >> shift);
        out.push_back(byte);
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    out.push_back(badChecksum_ ? static_cast<std::uint8_t>(sum + 1) : sum);
}

void RobotController::Command(std::uint8_t byte, std::vector<std::uint8_t>& out) {
    switch (byte) {
        case 0xEF: {
            // The status query does not use Ack: here a drop suppresses the whole three-byte reply
            // rather than the acknowledgement alone, and alterations or delays set for 0xEF have
            // no effect. Its first byte is spoiled through spoilStatusAck_ instead.
            if (dropAck_[byte] > 0) {
                --dropAck_[byte];
                return;
            }
            const std::uint16_t status = forcedStatus_ ? *forcedStatus_ : StatusWord();
            out.push_back(spoilStatusAck_ > 0 ? 0x00 : 0xA5);
            if (spoilStatusAck_ > 0) --spoilStatusAck_;
            out.push_back(static_cast<std::uint8_t>(status & 0xFF));
            out.push_back(static_cast<std::uint8_t>(status >> 8));
            return;
        }
        case 0x33:
            pending33_ = true;  // the counter query, or the first half of the version query
            return;
        case 0x2D:
        case 0x2C:
            // Only 0x2C clears bit 0x0001 of the error; 0x2D is acknowledged and changes nothing.
            if (byte == 0x2C) errorBits_ &= static_cast<std::uint16_t>(~0x0001);
            Ack(byte, out);
            return;
        case 0x2E:
            // The tray bit in the status word is a snapshot taken here. Discs that come or go
            // later do not show until the next 0x2E, while PrinterTrayHolds reads the tray itself.
            trayDiscBit_ = printerTray_;
            Ack(byte, out);
            return;
        case 0x2F:
            Ack(byte, out);
            expect_ = Expect::BuzzerState;
            return;
        case 0x31:
            Ack(byte, out);
            Counter(printCount_, out);
            return;
        case 0x32:
            Ack(byte, out);
            Counter(totalY_, out);
            return;
        case 0x35:
            Ack(byte, out);
            return;
        case 0x37:
            Ack(byte, out);
            out.push_back(ink_);
            return;
        case 0x38:
            Ack(byte, out);
            out.push_back(0);
            return;
        case 0x2A:
            inkChange_ = true;
            errorBits_ &= static_cast<std::uint16_t>(~0x0002);  // the button request is served
            Ack(byte, out);
            return;
        case 0x6A:
            Ack(byte, out);
            expect_ = Expect::ParkConsent;
            return;
        case 0x68:
            // The stored settings follow the acknowledgement in index order, then value16 low byte
            // first, the same order in which 0x67 takes it.
            Ack(byte, out);
            out.insert(out.end(), settings_.bytes.begin(), settings_.bytes.end());
            out.push_back(static_cast<std::uint8_t>(settings_.value16 & 0xFF));
            out.push_back(static_cast<std::uint8_t>(settings_.value16 >> 8));
            return;
        case 0x60:
        case 0x61:
        case 0x62:
        case 0x63:
        case 0x64:
        case 0x65:
        case 0x66:
            Ack(byte, out);
            pendingSetting_ = byte;
            expect_ = Expect::SettingValue;
            return;
        case 0x67:
            Ack(byte, out);
            expect_ = Expect::Value16Low;
            return;
        case 0x69:
            Ack(byte, out);
            out.push_back(static_cast<std::uint8_t>(discSensor_ & 0xFF));
            out.push_back(static_cast<std::uint8_t>(discSensor_ >> 8));
            return;
        case 0xDD:  // continue after the cover or a unit error
        case 0xDF:  // end an action after a unit error
            errorBits_ = 0;
            // The action is dropped without FinishAction: its moves do not happen and the observer
            // is not told. 0xDD leaves a running action alone.
            if (byte == 0xDF) action_.reset();
            Ack(byte, out);
            // Continued after a pick that found its place empty: the arm tries again.
            if (byte == 0xDD && retryOnContinue_) StartAction(*retryOnContinue_);
            // Forgotten after 0xDF as well; otherwise a later continue would restart a pick that
            // the PC has given up.
            retryOnContinue_.reset();
            return;
        case 0xDC:
        case 0x19:
        case 0x1A:
            Ack(byte, out);
            return;
        case 0xDE:  // stop the print that runs, or discard the pending one
            // A stopped print never reaches FinishAction, so no disc moves and printCount_ stays
            // as it was. Any other running action goes on.
            if (action_ && (IsPrintAction(*action_) || *action_ == 0x34)) action_.reset();
            // The observer hears of a discard only when a print was really held, and the notice
            // carries 0xDE, which is not an action number.
            if (printHeld_ && actionObserver_) {
                CompletedAction done;
                done.action = byte;
                done.discarded = true;
                actionObserver_(done);
            }
            printHeld_ = false;
            Ack(byte, out);
            return;
        default:
            // An unknown byte gets no acknowledgement; the protocol observer is the only one to
            // learn of it.
            if (!IsAction(byte)) {
                Report("unknown command byte " + Hex(byte));
                return;
            }
            Ack(byte, out);
            // The action starts even when a fault swallowed its acknowledgement, so a PC that
            // sends the command again while it runs triggers the overlap report in StartAction.
            StartAction(byte);
            return;
    }
}

void RobotController::Report(const std::string& text) {
    if (protocolObserver_) protocolObserver_(text);
}

void RobotController::SetActionObserver(ActionObserver observer) {
    std::lock_guard guard(mutex_);
    actionObserver_ = std::move(observer);
}

void RobotController::SetProtocolObserver(ProtocolObserver observer) {
    std::lock_guard guard(mutex_);
    protocolObserver_ = std::move(observer);
}

// The gate is asked as an action that reaches into the burner tray starts and again as it ends.
// Without a gate the tray counts as open.
void RobotController::SetBurnerTrayGate(std::function<bool()> trayOpen) {
    std::lock_guard guard(mutex_);
    trayOpen_ = std::move(trayOpen);
}

void RobotController::StartAction(std::uint8_t action) {
    // The overlap is reported but not refused: the new action replaces the running one, whose
    // moves then never take place.
    if (action_) Report("action " + Hex(action) + " sent while action " + Hex(*action_) + " runs");
    retryOnContinue_.reset();
    action_ = action;
    parked_ = false;
    actionEnds_ = clock_.NowMs() + actionTime_;
    heldActionOwnEnd_.reset();
    // A hold catches the first matching action only, as met then stays set. Started at clock 1000
    // with an action time of 200 and maxMs 5000, the action would end at 1200 by itself but is
    // held until 6000. The max keeps a short hold from making an action end early.
    if (hold_ && !hold_->met && !hold_->released && hold_->action == action) {
        hold_->met = true;
        heldActionOwnEnd_ = actionEnds_;
        actionEnds_ = std::max(actionEnds_, clock_.NowMs() + hold_->maxMs);
    }
    // The arm reaches into the burner tray as its move starts (a swap takes the burned disc
    // out first) and as it ends (the blank goes in): the tray must be open at both moments.
    trayClosedAtStart_ = TouchesBurnerTray(action) && trayOpen_ && !trayOpen_();
}

// There is no timer: an action ends at the first call made at or after its end time. Code that
// reads discs or errors has to call this first, or it sees the state from before the moves.
void RobotController::Advance() {
    if (action_ && clock_.NowMs() >= actionEnds_) FinishAction();
}

// Advancing first lets a byte that arrives just after the action's end be answered. The call may
// thus finish an action and notify the observer. The boot loader is not deafened by an action.
bool RobotController::Deaf() {
    Advance();
    return !loaderMode_ && busyManner_ == BusyManner::Silent && action_.has_value();
}

// Ends a due action while no bytes arrive, so observers hear of it without waiting for the PC's
// next command.
void RobotController::Tick() {
    std::lock_guard guard(mutex_);
    Advance();
}

// Requires action_ to be set. Injected failures are tried first, then the burner tray gate, and
// only then are discs moved; each path notifies the observer exactly once. The action is cleared
// before that, so the status no longer shows busy.
void RobotController::FinishAction() {
    const std::uint8_t action = *action_;
    action_.reset();
    heldActionOwnEnd_.reset();
    CompletedAction done;
    done.action = action;
    auto notify = [&] {
        if (actionObserver_) actionObserver_(done);
    };
    // 0xFFFF marks that no failure is pending, because 0 is a usable selector. This failure hits
    // whichever action ends next, before any disc moves, and leaves a fault set by FaultAction for
    // a later one.
    if (failNext_ != 0xFFFF) {
        errorBits_ = static_cast<std::uint16_t>(kStatusError | failNext_);
        failNext_ = 0xFFFF;
        done.error = "fault injected";
        notify();
        return;
    }
    std::optional<ActionFault> fault;
    // The fault waits for its own action; others that finish in between do not use it up.
    if (actionFault_ && actionFault_->action == action) {
        fault = actionFault_->how;
        actionFault_.reset();
        done.faulted = true;
    }
    // In both cases no disc moves. FalselyDone leaves the status without a new error, so the PC
    // takes the action for complete, and just done.faulted tells the observer otherwise.
    if (fault == ActionFault::ErrorDuring || fault == ActionFault::FalselyDone) {
        if (fault == ActionFault::ErrorDuring) {
            errorBits_ = kStatusError;
            done.error = "fault injected";
        }
        notify();
        return;
    }
    // A tray found closed at the start fails the action even if it has been opened since, and the
    // gate is then not asked again. No disc moves.
    if (TouchesBurnerTray(action) && trayOpen_ && (trayClosedAtStart_ || !trayOpen_())) {
        errorBits_ = kStatusError;
        done.error = "burner tray closed";
        Report("action " + Hex(action) + " reaches into the closed burner tray" +
               (trayClosedAtStart_ ? " as it starts" : " as it ends"));
        notify();
        return;
    }
    using P = Place;
    auto move = [&](P from, P to) { done.moves.push_back({from, to}); };
    // A pick from an empty basket ends with the unit error and the failed pick at an empty
    // place (what tells the caller that the input ran empty rather than that the arm failed).
    // Neither attention selector is set: those are the unit's own buttons, pressed by a user
    // during the error wait. Continue (0xDD) picks again, from the basket the user refilled.
    auto pick = [&](int& basket, P from, bool& to, P toPlace) {
        // On an empty basket nothing changes but the error and the retry, so a caller with more
        // steps to do must look at done.error before going on.
        if (basket == 0) {
            errorBits_ = kEmptyPick;
            retryOnContinue_ = action;
            done.error = "input basket empty";
            return;
        }
        --basket;
        to = true;
        move(from, toPlace);
    };
    switch (action) {
        case 3:
            pick(left_, P::LeftBasket, printerTray_, P::PrinterTray);
            break;
        case 5:
            pick(right_, P::RightBasket, printerTray_, P::PrinterTray);
            break;
        case 6:
            pick(left_, P::LeftBasket, arm_, P::Arm);
            break;
        case 7:
            pick(right_, P::RightBasket, arm_, P::Arm);
            break;
        case 9:
        case 11:
            pick(left_, P::LeftBasket, burnerTray_, P::BurnerTray);
            break;
        case 10:
        case 12:
            pick(right_, P::RightBasket, burnerTray_, P::BurnerTray);
            break;
        case 8:
            if (arm_) move(P::Arm, P::BurnerTray);
            // The or keeps a disc that already lies in the tray when the arm comes empty; a plain
            // assignment would lose it. The move is recorded first, while arm_ still tells whether
            // there is a disc.
            burnerTray_ = burnerTray_ || arm_;
            arm_ = false;
            break;
        case 13:
            if (burnerTray_) move(P::BurnerTray, P::PrinterTray);
            printerTray_ = printerTray_ || burnerTray_;
            burnerTray_ = false;
            break;
        case 15:
            if (burnerTray_) {
                ++output_;
                move(P::BurnerTray, P::OutputBasket);
            }
            burnerTray_ = false;
            break;
        case 20:
            if (printerTray_) {
                ++ejected_;
                move(P::PrinterTray, P::EjectRamp);
            }
            printerTray_ = false;
            break;
        case 29:
            // Nothing to pick: the arm finds the tray empty as it would an empty basket.
            if (!burnerTray_) {
                errorBits_ = kEmptyPick;
                retryOnContinue_ = action;
                done.error = "burner tray empty";
                break;
            }
            move(P::BurnerTray, P::Arm);
            arm_ = true;
            burnerTray_ = false;
            break;
        case 35:
            if (arm_) {
                ++ejected_;
                move(P::Arm, P::EjectRamp);
            }
            arm_ = false;
            break;
        case 36:
        case 37:
            // The burned disc leaves before the blank is picked. If that pick finds the basket
            // empty, the burner tray stays empty, so when 0xDD runs the whole action again only
            // the pick is left to do.
            if (burnerTray_) move(P::BurnerTray, P::PrinterTray);
            printerTray_ = printerTray_ || burnerTray_;
            burnerTray_ = false;
            if (action == 36)
                pick(left_, P::LeftBasket, burnerTray_, P::BurnerTray);
            else
                pick(right_, P::RightBasket, burnerTray_, P::BurnerTray);
            break;
        case 0x34:
            // The outside print: a blank from the input (the left basket while it has one) is
            // fed onto the printer tray, the job the printer holds is printed onto it, and the
            // disc goes to the output basket.
            if (left_ > 0 || right_ == 0)
                pick(left_, P::LeftBasket, printerTray_, P::PrinterTray);
            else
                pick(right_, P::RightBasket, printerTray_, P::PrinterTray);
            // With both baskets empty the left pick fails and the held print stays pending.
            // Continue then runs 0x34 from its beginning, and the basket is chosen anew from the
            // refilled counts.
            if (!done.error.empty()) break;
            printHeld_ = false;
            ++printCount_;
            done.printed = true;
            // Places the print between the two moves: after the blank has reached the printer tray
            // and before it goes to the output basket.
            done.printAfterMoves = 1;
            ++output_;
            move(P::PrinterTray, P::OutputBasket);
            printerTray_ = false;
            break;
        case 1:
            printHeld_ = false;
            ++printCount_;
            done.printed = true;
            break;
        // Unlike action 1, which leaves the disc on the printer tray, these four also carry it to
        // the output basket. With an empty tray the print still counts, but no move is recorded.
        case 38:
        case 39:
        case 40:
        case 41:
            printHeld_ = false;
            ++printCount_;
            done.printed = true;
            if (printerTray_) {
                ++output_;
                move(P::PrinterTray, P::OutputBasket);
            }
            printerTray_ = false;
            break;
        default:
            break;
    }
    // Whatever the action did, it then reports the unit error (no selector) until the PC
    // continues; a failure of its own (an empty pick) keeps its own bits.
    if (fault == ActionFault::ErrorAfterDone && errorBits_ == 0) errorBits_ = kStatusError;
    notify();
}

// Puts the word together afresh on each call. Busy, held print and arm bits follow the present
// state, while errorBits_ stands until a command or a later failure changes it.
std::uint16_t RobotController::StatusWord() const {
    std::uint16_t status = errorBits_;
    if (action_) status |= kStatusBusy;
    // An open cover sets the error bit here by itself, so 0xDD cannot make the error vanish from
    // the status before the cover is closed.
    if (coverOpen_) status |= kStatusCoverOpen | kStatusError;
    if (trayDiscBit_) status |= kStatusTrayDisc;
    if (printHeld_) status |= kStatusPrintHeld;
    if (arm_) status |= kStatusArmDisc;
    return status;
}

// ---- boot loader -------------------------------------------------------------------------

void RobotController::Emit(LoaderStep step, std::uint32_t index, std::uint8_t byte,
                           std::vector<std::uint8_t>& out) {
    // The fault fires once, at the one reply whose step and index both match, and is then gone. A
    // spoiled byte is inverted, so 0x55 goes out as 0xAA. Replies pushed straight to out cannot be
    // spoiled.
    if (loaderFault_ && loaderFault_->step == step && loaderFault_->index == index) {
        const Spoil how = loaderFault_->how;
        loaderFault_.reset();
        if (how == Spoil::Omit) return;
        byte = static_cast<std::uint8_t>(~byte);
    }
    out.push_back(byte);
}

void RobotController::ReceiveLoader(std::uint8_t byte, std::vector<std::uint8_t>& out) {
    // The pair must be adjacent: AA AA 55 is accepted, since sawAA_ stays set, but AA 00 55 is
    // not. Wrong bytes get no reply, and the echoes are held until the pair is complete.
    if (loader_ == LoaderState::Handshake) {
        if (byte == 0xAA) {
            sawAA_ = true;
        } else if (byte == 0x55 && sawAA_) {
            if (echoes_) {
                out.push_back(0xAA);
                out.push_back(0x55);
            }
            const char* identity = identity_ == 6 ? "QUBRIXP" : "QUBRIX ";
            // Exactly seven characters are copied, without the terminator; the trailing space pads
            // the shorter identity to that length.
            out.insert(out.end(), identity, identity + 7);
            loader_ = LoaderState::Rom;
            downloadAt_ = 0;
            Emit(LoaderStep::LoadInvite, 0, 0xAA, out);
        } else {
            sawAA_ = false;
        }
        return;
    }
    // In Download and the write states 0xAA is ordinary data or part of an address, so the restart
    // is limited to states where a command is expected. It comes before the echo below because the
    // handshake sends its own echoes once 0x55 arrives.
    if (byte == 0xAA &&
        (loader_ == LoaderState::Rom || loader_ == LoaderState::Utility || loader_ == LoaderState::Verify)) {
        // Not a loader command: the PC starts over with the handshake (on a real line the
        // reset pulse would have restarted the loader; a pseudo-terminal has no such line).
        loader_ = LoaderState::Handshake;
        sawAA_ = true;
        return;
    }
    if (echoes_) out.push_back(byte);
    switch (loader_) {
        case LoaderState::Download:
            // downloadAt_ was set to 0 by command 0x02, and the state is left as the last byte is
            // stored, so the index stays inside ram_. Each 0x55 asks for the next byte; 0xAA
            // follows the last.
            ram_[downloadAt_++] = byte;
            if (downloadAt_ < kUtilitySize) {
                out.push_back(0x55);
            } else {
                loader_ = LoaderState::Rom;
                Emit(LoaderStep::CheckInvite, 0, 0xAA, out);
            }
            return;
        case LoaderState::WriteAddrLow:
            writeAddress_ = byte;
            Emit(LoaderStep::AddressLow, 0, byte, out);
            loader_ = LoaderState::WriteAddrHigh;
            return;
        case LoaderState::WriteAddrHigh:
            // The low byte came first: 0x80 then 0x01 gives address 0x0180. Both are sent back as
            // confirmation, in addition to any echo.
            writeAddress_ |= static_cast<std::uint32_t>(byte) << 8;
            Emit(LoaderStep::AddressHigh, 0, byte, out);
            writeAt_ = 0;
            loader_ = LoaderState::WriteData;
            Emit(LoaderStep::WriteData, writeAddress_, 0x55, out);
            return;
        case LoaderState::WriteData:
            // The modulo keeps a block that runs past the end of the flash inside the vector by
            // wrapping to address 0. A block is always 128 bytes: its first 0x55 came with the
            // address, 127 more follow here, then 0xAA.
            flash_[(writeAddress_ + writeAt_) % kFlashSize] = byte;
            if (++writeAt_ < 128) {
                Emit(LoaderStep::WriteData, static_cast<std::uint32_t>(writeAddress_ + writeAt_), 0x55, out);
            } else {
                loader_ = LoaderState::Utility;
                out.push_back(0xAA);
            }
            return;
        case LoaderState::Verify:
            // A byte that arrives during the verify stream ends it and is carried out as a Utility
            // command, so the PC needs no separate stop; 0xAA was already taken above as a new
            // handshake.
            loader_ = LoaderState::Utility;
            [[fallthrough]];
        default:
            LoaderCommand(byte, out);
            return;
    }
}

void RobotController::LoaderCommand(std::uint8_t byte, std::vector<std::uint8_t>& out) {
    if (loader_ == LoaderState::Rom) {
        switch (byte) {
            case 0x02:
                out.push_back(0xEE);
                downloadAt_ = 0;
                loader_ = LoaderState::Download;
                out.push_back(0x55);
                return;
            case 0x01:
                out.push_back(0xCC);
                // Reads the whole utility memory back so the PC can compare it with what it sent.
                // The state stays Rom, so the PC can then load again or start with 0x03, which
                // does not check the contents.
                for (std::size_t i = 0; i < kUtilitySize; ++i)
                    Emit(LoaderStep::UtilityEcho, static_cast<std::uint32_t>(i), ram_[i], out);
                Emit(LoaderStep::LoadInvite, 1, 0xAA, out);
                return;
            case 0x03:
                loader_ = LoaderState::Utility;
                out.push_back(0xAA);
                return;
            default:
                return;
        }
    }
    switch (byte) {
        case 0x17: {
            Emit(LoaderStep::EraseStart, 0, 0x55, out);
            // The replies report one 0x55 per block, six or four by identity, but the flash is
            // filled as a whole whatever the count. Spoiling a reply does not stop the erase.
            const int blocks = identity_ == 6 ? 6 : 4;
            for (int block = 0; block < blocks; ++block)
                Emit(LoaderStep::EraseBlock, static_cast<std::uint32_t>(block), 0x55, out);
            std::fill(flash_.begin(), flash_.end(), 0xFF);
            ++eraseCount_;
            out.push_back(0xAA);
            return;
        }
        case 0x3C:
            // Counted when the command arrives, so a block whose data never comes is included.
            ++blockWrites_;
            Emit(LoaderStep::WriteFunc, 0, 0xCC, out);
            loader_ = LoaderState::WriteAddrLow;
            return;
        case 0x52:
            loader_ = LoaderState::Verify;
            verifyAt_ = 0;
            // The first block goes out at once; Idle sends the rest as the line falls quiet.
            VerifyBlock(out);
            return;
        default:
            return;
    }
}

void RobotController::VerifyBlock(std::vector<std::uint8_t>& out) {
    // Resumes where the last call stopped: from verifyAt_ 256 it sends 256 to 383 and leaves 384.
    // At the end of the flash it sends nothing more, and an omitted byte still moves the position
    // on.
    for (int i = 0; i < 128 && verifyAt_ < kFlashSize; ++i, ++verifyAt_)
        Emit(LoaderStep::VerifyData, static_cast<std::uint32_t>(verifyAt_), flash_[verifyAt_], out);
}

// ---- state and faults --------------------------------------------------------------------

std::uint16_t RobotController::Status() {
    std::lock_guard guard(mutex_);
    Advance();
    // This is the simulator's real state: a word set by ForceStatus changes only what the PC reads
    // through 0xEF.
    return StatusWord();
}
void RobotController::SetVersion(std::uint16_t version) {
    std::lock_guard guard(mutex_);
    version_ = version;
}
std::uint16_t RobotController::Version() {
    std::lock_guard guard(mutex_);
    return version_;
}
RobotController::Settings RobotController::GetSettings() {
    std::lock_guard guard(mutex_);
    return settings_;
}
void RobotController::SetTruncatesValue16(bool truncates) {
    std::lock_guard guard(mutex_);
    truncatesValue16_ = truncates;
}
// The values answer 0x31, 0x32 and 0x33 in this order. Finished prints raise printCount alone; the
// other two stay as set.
void RobotController::SetCounters(std::uint32_t printCount, std::uint32_t totalY, std::uint32_t totalZ) {
    std::lock_guard guard(mutex_);
    printCount_ = printCount;
    totalY_ = totalY;
    totalZ_ = totalZ;
}
// A refill does not clear the error of an empty pick; the PC has to send 0xDD before the arm tries
// again. A due action that has not been advanced yet takes its disc from the new counts.
void RobotController::SetBaskets(int left, int right) {
    std::lock_guard guard(mutex_);
    left_ = left;
    right_ = right;
}
int RobotController::LeftBasket() {
    std::lock_guard guard(mutex_);
    Advance();
    return left_;
}
int RobotController::RightBasket() {
    std::lock_guard guard(mutex_);
    Advance();
    return right_;
}
int RobotController::OutputBasket() {
    std::lock_guard guard(mutex_);
    Advance();
    return output_;
}
int RobotController::Ejected() {
    std::lock_guard guard(mutex_);
    Advance();
    return ejected_;
}
bool RobotController::PrinterTrayHolds() {
    std::lock_guard guard(mutex_);
    Advance();
    return printerTray_;
}
bool RobotController::BurnerTrayHolds() {
    std::lock_guard guard(mutex_);
    Advance();
    return burnerTray_;
}
bool RobotController::ArmHolds() {
    std::lock_guard guard(mutex_);
    Advance();
    return arm_;
}
// Needs no Advance: parking is undone when an action starts, not when it ends.
bool RobotController::Parked() {
    std::lock_guard guard(mutex_);
    return parked_;
}
bool RobotController::ReadyToPrint() {
    std::lock_guard guard(mutex_);
    return printHeld_;
}
// Applies from the next action on; one that is running keeps its end time.
void RobotController::SetActionTime(std::uint32_t ms) {
    std::lock_guard guard(mutex_);
    actionTime_ = ms;
}
void RobotController::SetBusyManner(BusyManner manner) {
    std::lock_guard guard(mutex_);
    busyManner_ = manner;
}
RobotController::BusyManner RobotController::GetBusyManner() {
    std::lock_guard guard(mutex_);
    return busyManner_;
}
void RobotController::SetPrintHeld(bool held) {
    std::lock_guard guard(mutex_);
    printHeld_ = held;
}
std::uint8_t RobotController::InkByte() {
    std::lock_guard guard(mutex_);
    return ink_;
}
void RobotController::SetInkByte(std::uint8_t value) {
    std::lock_guard guard(mutex_);
    ink_ = value;
}
std::uint16_t RobotController::DiscSensor() {
    std::lock_guard guard(mutex_);
    return discSensor_;
}
void RobotController::SetDiscSensor(std::uint16_t value) {
    std::lock_guard guard(mutex_);
    discSensor_ = value;
}
bool RobotController::InkChangePosition() {
    std::lock_guard guard(mutex_);
    return inkChange_;
}
void RobotController::SetLoaderIdentity(int identity, bool echoes) {
    std::lock_guard guard(mutex_);
    identity_ = identity;
    echoes_ = echoes;
}
std::vector<std::uint8_t> RobotController::Flash() {
    std::lock_guard guard(mutex_);
    return flash_;
}
// Bytes that would fall past the end are dropped, whereas a block written through the loader wraps
// to the start.
void RobotController::SetFlash(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::lock_guard guard(mutex_);
    for (std::size_t i = 0; i < bytes.size() && at + i < kFlashSize; ++i) flash_[at + i] = bytes[i];
}
std::vector<std::uint8_t> RobotController::UtilityRam() {
    std::lock_guard guard(mutex_);
    return ram_;
}
int RobotController::BlockWrites() {
    std::lock_guard guard(mutex_);
    return blockWrites_;
}
int RobotController::EraseCount() {
    std::lock_guard guard(mutex_);
    return eraseCount_;
}
// Sets the count rather than adding to it, so 0 cancels the drops that remain.
void RobotController::DropAckOf(std::uint8_t command, int times) {
    std::lock_guard guard(mutex_);
    dropAck_[command] = times;
}
int RobotController::AckDropsLeft(std::uint8_t command) {
    std::lock_guard guard(mutex_);
    return dropAck_[command];
}
void RobotController::AlterAckOf(std::uint8_t command, int times) {
    std::lock_guard guard(mutex_);
    alterAck_[command] = times;
}
// The delay runs from the moment the command is acknowledged and serves one acknowledgement.
void RobotController::DelayAckOf(std::uint8_t command, std::uint32_t ms) {
    std::lock_guard guard(mutex_);
    delayAck_[command] = ms;
}
void RobotController::SetSilent(bool silent) {
    std::lock_guard guard(mutex_);
    silent_ = silent;
}
void RobotController::SetVersionUnanswered(bool unanswered) {
    std::lock_guard guard(mutex_);
    versionUnanswered_ = unanswered;
}
void RobotController::LoseCommand(std::uint8_t command, std::optional<std::uint32_t> silentMs) {
    std::lock_guard guard(mutex_);
    loseCommand_ = LostCommand{command, silentMs};
}
bool RobotController::LosesCommand() {
    std::lock_guard guard(mutex_);
    return loseCommand_.has_value();
}
bool RobotController::LinkLostByCommand() {
    // An expired loss is cleared when next looked at. A loss without a duration holds UINT64_MAX
    // and so does not run out.
    if (lostLinkUntil_ && clock_.NowMs() >= *lostLinkUntil_) lostLinkUntil_.reset();
    return lostLinkUntil_.has_value();
}
void RobotController::SetBadChecksum(bool bad) {
    std::lock_guard guard(mutex_);
    badChecksum_ = bad;
}
void RobotController::AddGarbageAfterNextReply(std::vector<std::uint8_t> bytes, int skip) {
    std::lock_guard guard(mutex_);
    garbage_ = std::move(bytes);
    garbageSkip_ = skip;
}
// Replaces the entire word, busy bit included; an empty value brings the real status back.
void RobotController::ForceStatus(std::optional<std::uint16_t> status) {
    std::lock_guard guard(mutex_);
    forcedStatus_ = status;
}
void RobotController::SpoilStatusAck(int times) {
    std::lock_guard guard(mutex_);
    spoilStatusAck_ = times;
}
void RobotController::RaiseUnitError(std::uint16_t selector) {
    std::lock_guard guard(mutex_);
    // Replaces the error bits already standing instead of adding to them.
    errorBits_ = static_cast<std::uint16_t>(kStatusError | selector);
}
void RobotController::FailNextAction(std::uint16_t selector) {
    std::lock_guard guard(mutex_);
    failNext_ = selector;
}
void RobotController::FaultAction(std::uint8_t action, ActionFault how) {
    std::lock_guard guard(mutex_);
    actionFault_ = PendingFault{action, how};
}
// Replaces any earlier hold. An action already running is not held, because the hold is looked at
// only as an action starts.
void RobotController::HoldAction(std::uint8_t action, std::uint32_t maxMs) {
    std::lock_guard guard(mutex_);
    hold_ = ActionHold{action, maxMs};
}
void RobotController::ReleaseHeldAction() {
    std::lock_guard guard(mutex_);
    // Remembered even if the action has not started yet, in which case it will run for its normal
    // time.
    if (hold_) hold_->released = true;
    if (action_ && heldActionOwnEnd_) {
        // Never ends the action before its own time: with an own end of 1200, a release at 1100
        // lets it run to 1200, and one at 3000 ends it at 3000.
        actionEnds_ = std::max(clock_.NowMs(), *heldActionOwnEnd_);
        heldActionOwnEnd_.reset();
    }
}
bool RobotController::HoldMet() {
    std::lock_guard guard(mutex_);
    return hold_ && hold_->met;
}
// Closing the cover does not clear the error raised by opening it; that takes 0xDD or another
// command that resets the error bits.
void RobotController::SetCoverOpen(bool open) {
    std::lock_guard guard(mutex_);
    coverOpen_ = open;
    // The controller reports the cover as a unit error until the PC continues (0xDD).
    if (open) errorBits_ |= kStatusError;
}
// One fault can be pending at a time. What index counts depends on the step: the flash address for
// WriteData and VerifyData, the block number for EraseBlock, and for LoadInvite 0 after the
// handshake or 1 after the memory is read back.
void RobotController::SpoilLoaderReply(LoaderStep step, std::uint32_t index, Spoil how) {
    std::lock_guard guard(mutex_);
    loaderFault_ = LoaderFault{step, index, how};
}
// Holds bytes that were read as commands, plus the 0xCC of a version query. Awaited arguments,
// loader bytes and whatever arrived while the controller was silent or deaf are absent.
std::vector<std::uint8_t> RobotController::ReceivedCommands() {
    std::lock_guard guard(mutex_);
    return received_;
}
void RobotController::ClearReceived() {
    std::lock_guard guard(mutex_);
    received_.clear();
}

}  // namespace brisquel::sim

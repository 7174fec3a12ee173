// The reading of the unit after a move the robot may not have done, shared by every job kind.

#include "devicectl/jobs/MoveInDoubt.h"

#include <optional>
#include <string>
#include <string_view>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/RobotErrorPlace.h"
#include "devicectl/jobs/JobEngine.h"
#include "devicectl/robot/RobotStatus.h"

namespace rondelinectrl {

namespace {

enum class Verdict { Done, NotDone, Unknown };

// What the unit says its places hold.
struct Places {
    bool printerTray = false;
    bool arm = false;
    bool burnerTray = false;
    bool printHeld = false;
    bool heldIsLabel = true;  // the print held is the disc's own label
    bool burnerRead = true;   // false: burner 0's tray could not be read
};

// The moves that end with the arm empty, their disc put down where they take it.
bool EndsEmptyHanded(ActionByte move) {
    switch (move) {
        case ActionByte::PickLeftToPrinter:
        case ActionByte::PickRightToPrinter:
        case ActionByte::HeldToBurner:
        case ActionByte::LeftToBurner:
        case ActionByte::RightToBurner:
        case ActionByte::LeftToBurnerAfterSwap:
        case ActionByte::RightToBurnerAfterSwap:
        case ActionByte::BurnerToPrinter:
        case ActionByte::BurnerToOutput:
        case ActionByte::PrinterToEject:
        case ActionByte::HeldToEject:
        case ActionByte::SwapLeft:
        case ActionByte::SwapRight:
        case ActionByte::PrintToOutputPrintOnly:
        case ActionByte::PrintToOutput:
            return true;
        default:
            return false;
    }
}

// The arm still holds the disc that a move which started from a place (not from the arm)
// was to put down: it is neither where the move took it nor where it was to go, and sending
// the move again would pick a second disc onto a full arm.
bool HeldAfterDrop(ActionByte move, const Places& p) {
    return p.arm && EndsEmptyHanded(move) && move != ActionByte::HeldToBurner &&
           move != ActionByte::HeldToEject;
}

// The moves that take a burned disc out of the burner tray to a place of their own.
bool TakesFromBurnerTray(ActionByte move) {
    return move == ActionByte::BurnerToOutput || move == ActionByte::BurnerToPrinter;
}

// Where the move takes its disc from and to, as far as the unit can see them (the baskets,
// the output basket and the eject ramp cannot be seen).
Verdict Judge(ActionByte move, const Places& p) {
    if (HeldAfterDrop(move, p)) return Verdict::Unknown;
    auto unless = [](bool done, bool notDone) {
        return done ? Verdict::Done : notDone ? Verdict::NotDone : Verdict::Unknown;
    };
    const bool burner = p.burnerTray;
    switch (move) {
        case ActionByte::PickLeftToPrinter:
        case ActionByte::PickRightToPrinter:
            return p.printerTray ? Verdict::Done : Verdict::NotDone;
        case ActionByte::PickLeftAndHold:
        case ActionByte::PickRightAndHold:
            return p.arm ? Verdict::Done : Verdict::NotDone;
        case ActionByte::HeldToBurner:
            if (!p.burnerRead) return Verdict::Unknown;
            return unless(burner && !p.arm, p.arm && !burner);
        case ActionByte::LeftToBurner:
        case ActionByte::RightToBurner:
        case ActionByte::LeftToBurnerAfterSwap:
        case ActionByte::RightToBurnerAfterSwap:
            if (!p.burnerRead) return Verdict::Unknown;
            return burner ? Verdict::Done : Verdict::NotDone;
        case ActionByte::BurnerToPrinter:
            if (!p.burnerRead) return Verdict::Unknown;
            return unless(p.printerTray && !burner, burner && !p.printerTray);
        case ActionByte::BurnerToOutput:
            if (!p.burnerRead) return Verdict::Unknown;
            return burner ? Verdict::NotDone : Verdict::Done;
        case ActionByte::PrinterToEject:
            return p.printerTray ? Verdict::NotDone : Verdict::Done;
        case ActionByte::PickFromBurner:
            if (!p.burnerRead) return Verdict::Unknown;
            return unless(p.arm && !burner, burner && !p.arm);
        case ActionByte::HeldToEject:
            return p.arm ? Verdict::NotDone : Verdict::Done;
        case ActionByte::SwapLeft:
        case ActionByte::SwapRight:
            // The burned disc must have reached the printer tray; a blank in the burner or not
            // (a basket that ran empty) is for the burn to find out.
            if (p.printerTray) return Verdict::Done;
            if (!p.burnerRead) return Verdict::Unknown;
            return burner ? Verdict::NotDone : Verdict::Unknown;
        case ActionByte::PrintToOutputPrintOnly:
        case ActionByte::PrintToOutput:
            // Still on the tray: unprinted while the printer holds its label; printed but not
            // moved otherwise (or held another print), which no action of the job can mend.
            if (!p.printerTray) return Verdict::Done;
            return p.printHeld && p.heldIsLabel ? Verdict::NotDone : Verdict::Unknown;
        case ActionByte::Print:
            // The disc stays: unprinted while the printer still holds its label.
            if (!p.printerTray) return Verdict::Unknown;
            if (!p.printHeld) return Verdict::Done;
            return p.heldIsLabel ? Verdict::NotDone : Verdict::Unknown;
        default:
            // No disc changes place (control steps), or nothing the unit could show (a print
            // that leaves its disc on the tray).
            return Verdict::Done;
    }
}

bool Reads(ActionByte move) {
    switch (move) {
        case ActionByte::PickLeftToPrinter:
        case ActionByte::PickRightToPrinter:
        case ActionByte::PickLeftAndHold:
        case ActionByte::PickRightAndHold:
        case ActionByte::PrinterToEject:
        case ActionByte::HeldToEject:
        case ActionByte::PrintToOutputPrintOnly:
        case ActionByte::PrintToOutput:
        case ActionByte::Print:
            return true;
        default:
            return ReachesIntoBurnerTray(move);
    }
}

// The robot reported the move done, but its own end status says otherwise: the arm still
// holds the disc it was to put down (any drop), holds none after a pick it was to hold, or the printer
// still holds the print it was to print.
bool ResultShowsNotDone(ActionByte move, std::uint32_t result) {
    if (Negative(result) || result == RobotResult::InputEmpty) return false;
    // Every drop: to the burner, the printer tray, the output basket or the eject ramp.
    if (EndsEmptyHanded(move) && (result & kStatusDiscOnArm) != 0) return true;
    switch (move) {
        case ActionByte::PickLeftAndHold:
        case ActionByte::PickRightAndHold:
        case ActionByte::PickFromBurner:
            return (result & kStatusDiscOnArm) == 0;
        case ActionByte::Print:
        case ActionByte::PrintToOutput:
        case ActionByte::PrintToOutputPrintOnly:
            return (result & kStatusPrintHeld) != 0;
        default:
            return false;
    }
}

// Moves whose disc must be seen where it went even when the robot reported them done, and
// what the printer tray must then hold: the burned disc taken out onto it, before a blank
// burns and before it is printed; nothing after its disc went to the eject ramp, before the
// next burned disc is put there (it would land on the one that did not leave).
std::optional<bool> PrinterTrayHoldsAfter(ActionByte move) {
    switch (move) {
        case ActionByte::SwapLeft:
        case ActionByte::SwapRight:
        case ActionByte::BurnerToPrinter:
            return true;
        case ActionByte::PrinterToEject:
            return false;
        default:
            return std::nullopt;
    }
}

class MoveSettler {
public:
    // `contradiction`: what the next step found that the move, reported done, should have
    // changed (empty: the move is judged by the robot's own report).
    MoveSettler(JobEngine& e, ActionByte move, std::uint32_t flags, std::uint32_t& moveResult,
                std::uint32_t& jobResult, const std::function<bool()>& heldIsLabel,
                std::string_view contradiction = {})
        : e_(e),
          move_(move),
          flags_(flags),
          moveResult_(moveResult),
          jobResult_(jobResult),
          heldIsLabel_(heldIsLabel),
          contradiction_(contradiction) {}

    Settled Run();

private:
    // False when the unit stopped answering.
    bool Read(Places& places);
    // Whether the move is to be read: the robot left it in doubt, or reported it done while
    // the unit shows otherwise (`reported` is then set). False when the unit stopped answering
    // (jobResult_ holds the result).
    std::optional<bool> InDoubt(bool& reported);
    JobEngine::Dialogue Ask(std::uint32_t place);
    Settled Settle();
    // The gate refused the blank of the move (BlankRefusedInMove): a swap is settled from
    // then on as its take-out alone (the move that takes no blank); any other took nothing
    // (false: nothing is left to settle).
    bool TakeOutOnly();
    std::string Name() const {
        return std::string(toString(move_)) + " (" + std::to_string(int(move_)) + ")";
    }

    JobEngine& e_;
    ActionByte move_;
    std::uint32_t flags_;
    std::uint32_t& moveResult_;
    std::uint32_t& jobResult_;
    const std::function<bool()>& heldIsLabel_;
    std::string contradiction_;
    bool takeOutOnly_ = false;
};

bool MoveSettler::TakeOutOnly() {
    if (move_ != ActionByte::SwapLeft && move_ != ActionByte::SwapRight) return false;
    e_.Log("The gate refused the blank of the move " + Name() +
           ": the burned disc it takes out is read where it went.");
    move_ = ActionByte::BurnerToPrinter;
    takeOutOnly_ = true;
    return true;
}

bool MoveSettler::Read(Places& places) {
    const std::uint32_t status = e_.Robot().TrayFinish();
    if (Negative(status)) return false;
    places.printerTray = (status & kStatusDiscOnPrinterTray) != 0;
    places.arm = (status & kStatusDiscOnArm) != 0;
    places.printHeld = (status & kStatusPrintHeld) != 0;
    if (places.printHeld && places.printerTray && heldIsLabel_) places.heldIsLabel = heldIsLabel_();
    if (!ReachesIntoBurnerTray(move_)) return true;
    // An open tray shows no disc: it is closed to be read.
    e_.StartBurner(BurnerWork::Load);
    const std::uint32_t loaded = e_.WaitDiscProgress(0, e_.Context());
    if (loaded == BurnerResult::LinkLost) return false;
    const std::uint32_t tray = loaded == 0 ? e_.Burner(0).TrayStatus() : 255;
    places.burnerRead = tray != 255;
    places.burnerTray = places.burnerRead && (tray & 2) != 0;
    return true;
}

std::optional<bool> MoveSettler::InDoubt(bool& reported) {
    reported = false;
    // An empty pick moved nothing; a swap's take-out, its blank refused, is read.
    if (moveResult_ == RobotResult::InputEmpty) return takeOutOnly_;
    if (e_.Robot().LastActionInDoubt()) return true;
    if (ResultShowsNotDone(move_, moveResult_)) {
        reported = true;
        return true;
    }
    const std::optional<bool> trayHolds = PrinterTrayHoldsAfter(move_);
    if (!trayHolds) return false;
    const std::uint32_t status = e_.Robot().TrayFinish();
    if (Negative(status)) return std::nullopt;
    reported = ((status & kStatusDiscOnPrinterTray) != 0) != *trayHolds;
    return reported;
}

Settled MoveSettler::Run() {
    const Settled settled = Settle();
    // The job goes on as after a pick that found its basket empty, and hears the refusal.
    if (settled == Settled::GoOn && e_.BlankRefusedInMove()) moveResult_ = RobotResult::InputEmpty;
    return settled;
}

Settled MoveSettler::Settle() {
    const bool contradicted = !contradiction_.empty();
    int redoes = 0;
    bool asked = false;
    for (;;) {
        // No blank goes past the gate's refusal, at the robot's Continue or at a redo below.
        if (e_.BlankRefusedInMove() && !takeOutOnly_) {
            if (!TakeOutOnly()) return Settled::GoOn;
            redoes = 0;
        }
        bool reported = false;
        std::optional<bool> doubt;
        if (contradicted) {
            // The next step showed the move not done: each of its redoes is read at once, as
            // nothing after it would show it better (an empty pick is the job's to handle).
            reported = true;
            doubt = moveResult_ != RobotResult::InputEmpty;
        } else {
            doubt = InDoubt(reported);
        }
        if (!doubt) {
            jobResult_ = e_.Fail();
            return Settled::UnitLost;
        }
        if (!*doubt) break;
        if (!Reads(move_)) return Settled::GoOn;
        Places places;
        if (!Read(places)) {
            jobResult_ = e_.Fail();
            return Settled::UnitLost;
        }
        const Verdict verdict = Judge(move_, places);
        if (verdict == Verdict::Done) return Settled::GoOn;
        if (verdict == Verdict::NotDone && redoes < kMoveRedoes) {
            if (contradicted && redoes == 0) {
                e_.Log("The robot reported its move " + Name() + " done, but " + contradiction_ +
                       ": it was sent again.");
            } else {
                e_.Log(reported ? "The robot reported its move " + Name() +
                                      " done, but the unit shows it not done: it was sent again."
                                : "The robot had not done its move " + Name() +
                                      " after a unit error or an unacknowledged move: it was sent again.");
            }
            ++redoes;
            const auto again = e_.ActOnce(move_, flags_, jobResult_);
            if (!again && !e_.BlankRefusedInMove()) return Settled::JobEnds;
            moveResult_ = again.value_or(RobotResult::InputEmpty);
            continue;
        }
        // The user looked after the question below and said to go on. A move the next step
        // showed not done is not trusted a second time: the run would burn, print or drop
        // onto what the unit shows is wrong, so it ends, saying what the unit shows.
        if (asked) {
            if (contradicted) {
                e_.Log("The unit still does not show the move " + Name() + " done after " +
                       std::to_string(kMoveRedoes) + " redoes and the user's Continue (" + contradiction_ +
                       "); the run ends.");
                jobResult_ = e_.Fail();
                return Settled::JobEnds;
            }
            e_.Log("The unit still does not show the move " + Name() +
                   " done; the run goes on as the user said.");
            return Settled::GoOn;
        }
        // Nothing the unit shows tells where the disc is: only the user can.
        std::string line;
        if (contradicted && verdict == Verdict::NotDone)
            line = "The robot's move " + Name() + " is still not done after " + std::to_string(kMoveRedoes) +
                   " redoes (" + contradiction_ + ")";
        else if (reported && HeldAfterDrop(move_, places))
            line = "The robot reported its move " + Name() + " done, but the arm still holds its disc";
        else if (reported)
            line = "The robot reported its move " + Name() +
                   " done, but the unit does not show where its disc is";
        else
            line =
                "After a unit error or an unacknowledged move the unit does not show where the disc of the "
                "move " +
                Name() + " is";
        if (e_.CallerRobot().IsEmpty()) {
            e_.Log(line + ", and nobody can be asked; the run ends.");
            jobResult_ = e_.Fail();
            return Settled::JobEnds;
        }
        e_.Log(line + ": the user is asked.");
        asked = true;
        redoes = 0;
        // The question of a move the next step showed not done says where its disc is: still
        // where the move picks it, or not where it should have dropped it; so does that of a
        // drop after which the arm still holds its disc.
        // A move out of the burner tray is judged on the tray the settle has just closed: its
        // question says where the disc did not arrive, not to check that the tray is open.
        const bool pickQuestion = verdict == Verdict::NotDone && !TakesFromBurnerTray(move_);
        const std::uint32_t place = HeldAfterDrop(move_, places) ? RobotErrorPlace::FailedDrop
                                    : !contradicted              ? 0
                                    : pickQuestion               ? RobotErrorPlace::FailedPick
                                                                 : RobotErrorPlace::FailedDrop;
        switch (Ask(place)) {
            case JobEngine::Dialogue::Continue:
                break;
            case JobEngine::Dialogue::Abort:
                jobResult_ = e_.Fail();
                return Settled::JobEnds;
            case JobEngine::Dialogue::LinkLost:
                jobResult_ = e_.Fail(JobResult::LinkLost);
                return Settled::UnitLost;
        }
        // A move the next step showed not done is read again after Continue and not sent
        // again: the user has looked at it.
        if (contradicted) redoes = kMoveRedoes;
    }
    return Settled::GoOn;
}

// The unit error question of the move, as the robot's own error wait asks it: kind 41, then
// the answer polled through kinds 42 to 44 (by the status's selector bits) until the user
// decides.
JobEngine::Dialogue MoveSettler::Ask(std::uint32_t place) {
    const std::uint32_t word = ActionWord(move_, ActionFlags::Counted);
    e_.SendRobot(RobotEventKind::ActionFailed, word, kStatusError | place);
    for (;;) {
        const std::uint32_t status = e_.Robot().GetStatus(e_.ProgressRecord(), e_.Context());
        if (Negative(status)) return JobEngine::Dialogue::LinkLost;
        const std::uint32_t kind = (status & kStatusFirstSelector)    ? RobotEventKind::UnitErrorBit0
                                   : (status & kStatusSecondSelector) ? RobotEventKind::UnitErrorBit1
                                                                      : RobotEventKind::UnitErrorOther;
        const std::uint32_t answer = e_.SendRobot(kind, word, status | kStatusError);
        if (answer == CallbackAnswer::Continue) return JobEngine::Dialogue::Continue;
        if (answer == CallbackAnswer::Abort) return JobEngine::Dialogue::Abort;
        e_.Clock().SleepFor(JobEngine::kTick);
    }
}

}  // namespace

Settled SettleMoveInDoubt(JobEngine& engine, ActionByte move, std::uint32_t flags, std::uint32_t& moveResult,
                          std::uint32_t& jobResult, const std::function<bool()>& heldIsLabel) {
    return MoveSettler(engine, move, flags, moveResult, jobResult, heldIsLabel).Run();
}

Settled SettleContradictedMove(JobEngine& engine, ActionByte move, std::uint32_t flags,
                               std::string_view unitShows, std::uint32_t& moveResult,
                               std::uint32_t& jobResult) {
    return MoveSettler(engine, move, flags, moveResult, jobResult, {}, unitShows).Run();
}

}  // namespace rondelinectrl

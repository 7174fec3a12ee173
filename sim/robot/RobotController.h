#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"

namespace brisquel::sim {

// The robot controller of a unit, in software. It takes the bytes the PC sends and gives the
// bytes the controller answers: the command protocol at 9600 baud and the boot loader with
// its utility at 115200 baud (the line speed decides which one listens). It keeps the status
// word, the settings, the counters, the baskets, trays and arm, moves discs with scaled
// timings on the given clock, and holds the flash that a firmware update writes.
//
// Faults for tests: drop or alter the acknowledgement of a command, go silent (also just as a
// given command arrives, which is then lost), leave the version query unanswered, a bad counter
// check byte, garbage after the next reply, the unit error bit with either attention
// selector, the cover opened and closed, and a spoiled reply at any step of the loader.
//
// Thread-safe: the port side and a test may call it from different threads.
class RobotController {
public:
    static constexpr std::uint16_t kStatusBusy = 0x0080;
    static constexpr std::uint16_t kStatusError = 0x0100;
    static constexpr std::uint16_t kStatusCoverOpen = 0x8000;
    static constexpr std::uint16_t kStatusTrayDisc = 0x0008;
    static constexpr std::uint16_t kStatusPrintHeld = 0x0040;
    static constexpr std::uint16_t kStatusArmDisc = 0x0200;
    // Where a failed action failed (a pick), and that the place it picks from was empty.
    static constexpr std::uint16_t kStatusPickFailed = 0x1000;
    static constexpr std::uint16_t kStatusPlaceEmpty = 0x0800;
    // The status of a pick that found its place (a basket, the burner tray) empty.
    static constexpr std::uint16_t kEmptyPick = kStatusError | kStatusPickFailed | kStatusPlaceEmpty;
    static constexpr std::size_t kUtilitySize = 1920;
    static constexpr std::size_t kFlashSize = 0x10000;

    // Steps of the boot loader whose reply a fault can spoil.
    enum class LoaderStep {
        LoadInvite,   // the 0xAA before the utility download and before its start
        CheckInvite,  // the 0xAA before the utility check
        UtilityEcho,  // a byte of the utility read back (index: its offset)
        EraseStart,   // the 0x55 that accepts the erase
        EraseBlock,   // the 0x55 after erase block index (0-based)
        WriteFunc,    // the 0xCC that accepts a block write
        AddressLow,   // the echo of a block's low address byte
        AddressHigh,  // the echo of its high address byte
        WriteData,    // the 0x55 before data byte index (offset from the program start)
        VerifyData,   // a byte read back (index: offset from the program start)
    };
    enum class Spoil { Alter, Omit };

    // The stored offsets (Y1-Y3, the two double-pick offsets, pick, print detect mode) and the
    // disc-detect threshold; a unit starts with them as a calibrated one leaves the factory.
    struct Settings {
        std::array<std::uint8_t, 7> bytes{0, 0, 0, 35, 35, 50, 255};
        std::uint16_t value16 = 920;
    };

    // Where a disc can be. The output basket is the right basket's output side; the eject
    // ramp takes discs out of the unit.
    enum class Place { LeftBasket, RightBasket, Arm, BurnerTray, PrinterTray, OutputBasket, EjectRamp };
    struct Move {
        Place from;
        Place to;
        bool operator==(const Move&) const = default;
    };
    // An action that has ended: the discs it moved, in the order they moved (a swap moves
    // two), or why it ended with the unit error (nothing moved then).
    struct CompletedAction {
        std::uint8_t action = 0;
        std::vector<Move> moves;
        bool printed = false;  // a print action (1, 38 to 41) or the outside print (0x34) that printed
        // Moves made before the print: 0 for the print actions (the disc is on the printer
        // tray already), 1 for the outside print (the blank is fed first).
        std::size_t printAfterMoves = 0;
        bool discarded = false;  // 0xDE: the printer drops the print job it holds
        std::string error;       // empty when the action ended normally
        // A fault of FaultAction shaped how it ended (it may have moved discs all the same).
        bool faulted = false;
    };
    // How an action a test picked goes wrong: it ends with the unit error having moved nothing
    // (as FailNextAction), it does all it does and then ends with the unit error (the PC must
    // continue), or it reports itself done, error-free, having done nothing at all.
    enum class ActionFault { ErrorDuring, ErrorAfterDone, FalselyDone };
    using ActionObserver = std::function<void(const CompletedAction&)>;
    // How the controller shows a move that takes time: it answers status polls with the busy
    // bit set, or it stays silent (takes no byte, answers nothing) until the move ends.
    enum class BusyManner { Answer, Silent };
    using ProtocolObserver = std::function<void(const std::string&)>;

    explicit RobotController(Clock& clock);

    // Told of every action as it ends. Called with the controller's lock held, on the thread
    // that noticed the end: it must not call back into the controller.
    void SetActionObserver(ActionObserver observer);
    // Told of what the PC sent that the controller does not take: an unknown command byte, an
    // action while another one runs, a put into or a pick from a closed burner tray. Same
    // calling rules as the action observer.
    void SetProtocolObserver(ProtocolObserver observer);
    // Whether the burner tray is open. An action that puts a disc into the burner tray or
    // picks one from it while the tray is closed, as the action starts or as it ends, ends
    // with the unit error (no selector) and moves nothing. Unset: the tray is always open.
    // Called with the lock held.
    void SetBurnerTrayGate(std::function<bool()> trayOpen);

    // Line speed of the port: 115200 hands the line to the boot loader, anything else to the
    // command protocol. A change restarts the side that takes over.
    void SetLineSpeed(std::uint32_t baud);
    // Bytes from the PC; gives what the controller answers at once.
    std::vector<std::uint8_t> Receive(std::span<const std::uint8_t> bytes);
    // The PC waits for bytes and the line is quiet: deferred answers (the counter whose
    // command may still turn into the version query, the next verify block) come now.
    std::vector<std::uint8_t> Idle();
    // A 0x33 came last: the counter query, or the version query whose 0xCC is still to come.
    bool AwaitsVersionSecondByte();

    // State.
    std::uint16_t Status();
    void SetVersion(std::uint16_t version);
    std::uint16_t Version();
    Settings GetSettings();
    // A controller that keeps the eighth setting in its low byte only (stores differently).
    void SetTruncatesValue16(bool truncates);
    void SetCounters(std::uint32_t printCount, std::uint32_t totalY, std::uint32_t totalZ);
    void SetBaskets(int left, int right);
    int LeftBasket();
    int RightBasket();
    int OutputBasket();
    int Ejected();
    bool PrinterTrayHolds();
    bool BurnerTrayHolds();
    bool ArmHolds();
    bool Parked();
    bool ReadyToPrint();
    // Milliseconds an action takes (scaled timing).
    void SetActionTime(std::uint32_t ms);
    void SetBusyManner(BusyManner manner);
    BusyManner GetBusyManner();
    // Ends the action that runs when its time is up (the action observer is told), whether
    // or not a byte arrives: the port's server calls it every few milliseconds.
    void Tick();
    // The printer holds a print job that waits for a disc (status bit 6).
    void SetPrintHeld(bool held);
    std::uint8_t InkByte();
    void SetInkByte(std::uint8_t value);
    std::uint16_t DiscSensor();
    void SetDiscSensor(std::uint16_t value);
    bool InkChangePosition();

    // Boot loader.
    void SetLoaderIdentity(int identity, bool echoes);
    std::vector<std::uint8_t> Flash();  // the program memory as written
    void SetFlash(std::span<const std::uint8_t> bytes, std::size_t at);
    std::vector<std::uint8_t> UtilityRam();
    int EraseCount();
    int BlockWrites();  // 0x3C commands taken

    // Faults.
    void DropAckOf(std::uint8_t command, int times = 1);
    // Acknowledgements of `command` still to drop.
    int AckDropsLeft(std::uint8_t command);
    void AlterAckOf(std::uint8_t command, int times = 1);
    // The next acknowledgement of `command` comes `ms` of the clock late, as from a controller
    // or a PC under heavy load (the command itself is taken at once).
    void DelayAckOf(std::uint8_t command, std::uint32_t ms);
    void SetSilent(bool silent);
    // The version query is taken and answered with nothing at all, while every other command
    // (the status poll among them) is answered as usual: a controller whose program lacks the
    // query, or whose reply to it is lost each time.
    void SetVersionUnanswered(bool unanswered);
    // The link goes down just as `command` next arrives: the controller never takes that byte
    // (nothing moves, no acknowledgement) and answers nothing for `silentMs` of the clock's
    // time from then, or for good without a time.
    void LoseCommand(std::uint8_t command, std::optional<std::uint32_t> silentMs);
    // A command still to be lost (LoseCommand that has not met its byte yet).
    bool LosesCommand();
    void SetBadChecksum(bool bad);
    // Garbage after a reply: the next one, or the one after skip further replies.
    void AddGarbageAfterNextReply(std::vector<std::uint8_t> bytes, int skip = 0);
    // Every status reply carries this word instead of the real one (nothing: the real one).
    void ForceStatus(std::optional<std::uint16_t> status);
    // A wrong first byte in the next status replies.
    void SpoilStatusAck(int times);
    // Unit error: status bit 8 with attention selector bit 0 or 1 (or none).
    void RaiseUnitError(std::uint16_t selector);
    // The next action ends with the unit error and this selector.
    void FailNextAction(std::uint16_t selector);
    // The next `action` goes wrong as `how` says (a second fault replaces the first).
    void FaultAction(std::uint8_t action, ActionFault how);
    // The next `action` does not end in its own time: it runs until ReleaseHeldAction(), or
    // for `maxMs` of the clock's time at most, so that a test can keep a run at the step
    // before it for as long as it looks. A second hold replaces the first.
    void HoldAction(std::uint8_t action, std::uint32_t maxMs);
    // The held action ends (at its own time, if that is not up yet); a hold that has not met
    // its action yet is dropped.
    void ReleaseHeldAction();
    // The held action has started (and may have ended since).
    bool HoldMet();
    void SetCoverOpen(bool open);
    void SpoilLoaderReply(LoaderStep step, std::uint32_t index, Spoil how = Spoil::Alter);

    // The command bytes received in normal mode, in order (for byte-exact tests).
    std::vector<std::uint8_t> ReceivedCommands();
    void ClearReceived();

private:
    enum class Expect { Command, BuzzerState, SettingValue, Value16Low, Value16High, ParkConsent };
    enum class LoaderState {
        Handshake,
        Rom,
        Download,
        Utility,
        WriteAddrLow,
        WriteAddrHigh,
        WriteData,
        Verify
    };

    void ReceiveNormal(std::uint8_t byte, std::vector<std::uint8_t>& out);
    void Command(std::uint8_t byte, std::vector<std::uint8_t>& out);
    void Ack(std::uint8_t command, std::vector<std::uint8_t>& out);
    void Counter(std::uint32_t value, std::vector<std::uint8_t>& out);
    void StartAction(std::uint8_t action);
    void Advance();
    // A silent controller in the middle of a move.
    bool Deaf();
    void FinishAction();
    void Report(const std::string& text);
    // The link is down after a lost command (ends when its time is up).
    bool LinkLostByCommand();
    std::uint16_t StatusWord() const;
    void ReceiveLoader(std::uint8_t byte, std::vector<std::uint8_t>& out);
    void LoaderCommand(std::uint8_t byte, std::vector<std::uint8_t>& out);
    void Emit(LoaderStep step, std::uint32_t index, std::uint8_t byte, std::vector<std::uint8_t>& out);
    void VerifyBlock(std::vector<std::uint8_t>& out);

    std::mutex mutex_;
    Clock& clock_;
    bool loaderMode_ = false;

    // Command protocol.
    Expect expect_ = Expect::Command;
    std::uint8_t pendingSetting_ = 0;
    bool pending33_ = false;
    std::uint16_t version_ = 0x0102;
    Settings settings_;
    bool truncatesValue16_ = false;
    std::uint32_t printCount_ = 0;
    std::uint32_t totalY_ = 0;
    std::uint32_t totalZ_ = 0;
    std::uint8_t ink_ = 0;
    std::uint16_t discSensor_ = 0x0200;
    int left_ = 25;
    int right_ = 0;
    int output_ = 0;
    int ejected_ = 0;
    bool printerTray_ = false;
    bool burnerTray_ = false;
    bool arm_ = false;
    bool parked_ = false;
    bool printHeld_ = false;
    bool trayDiscBit_ = false;
    bool inkChange_ = false;
    bool coverOpen_ = false;
    std::uint16_t errorBits_ = 0;  // bit 8 with its selector
    std::uint16_t failNext_ = 0xFFFF;
    struct PendingFault {
        std::uint8_t action = 0;
        ActionFault how = ActionFault::ErrorDuring;
    };
    std::optional<PendingFault> actionFault_;
    // A pick that found its place empty, tried again when the PC continues (0xDD).
    std::optional<std::uint8_t> retryOnContinue_;
    std::uint32_t actionTime_ = 200;
    BusyManner busyManner_ = BusyManner::Answer;
    std::optional<std::uint8_t> action_;
    std::uint64_t actionEnds_ = 0;
    ActionObserver actionObserver_;
    ProtocolObserver protocolObserver_;
    std::function<bool()> trayOpen_;
    bool trayClosedAtStart_ = false;  // the running action found the burner tray closed

    // Faults.
    std::array<int, 256> dropAck_{};
    std::array<int, 256> alterAck_{};
    std::array<std::optional<std::uint32_t>, 256> delayAck_{};
    std::optional<std::uint64_t> lateAckAt_;  // a delayed acknowledgement, due then
    bool silent_ = false;
    bool versionUnanswered_ = false;
    struct LostCommand {
        std::uint8_t command = 0;
        std::optional<std::uint32_t> silentMs;
    };
    std::optional<LostCommand> loseCommand_;
    struct ActionHold {
        std::uint8_t action = 0;
        std::uint32_t maxMs = 0;
        bool met = false;
        bool released = false;
    };
    std::optional<ActionHold> hold_;
    // The running action is the held one: when it would have ended in its own time.
    std::optional<std::uint64_t> heldActionOwnEnd_;
    // Down after the lost command: until this time (clock ms), or for good (max).
    std::optional<std::uint64_t> lostLinkUntil_;
    bool badChecksum_ = false;
    int spoilStatusAck_ = 0;
    std::vector<std::uint8_t> garbage_;
    int garbageSkip_ = 0;
    std::optional<std::uint16_t> forcedStatus_;
    struct LoaderFault {
        LoaderStep step;
        std::uint32_t index;
        Spoil how;
    };
    std::optional<LoaderFault> loaderFault_;
    std::vector<std::uint8_t> received_;

    // Boot loader.
    int identity_ = 6;
    bool echoes_ = true;
    LoaderState loader_ = LoaderState::Handshake;
    bool sawAA_ = false;
    std::vector<std::uint8_t> ram_;
    std::size_t downloadAt_ = 0;
    std::vector<std::uint8_t> flash_;
    std::uint32_t writeAddress_ = 0;
    std::size_t writeAt_ = 0;
    std::size_t verifyAt_ = 0;
    int eraseCount_ = 0;
    int blockWrites_ = 0;
};

// Whether the byte is one of the robot's actions (a move, a print, a control step).
bool IsRobotAction(std::uint8_t byte);

// "answer" and "silent" (the words of the programs' --busy option and of sim-unit's request).
std::optional<RobotController::BusyManner> BusyMannerFromName(std::string_view name);
const char* BusyMannerName(RobotController::BusyManner manner);

}  // namespace brisquel::sim

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "devicectl/exports/RobotWorkerFrame.h"
#include "devicectl/robot/CLoader.h"
#include "devicectl/robot/RobotCommand.h"
#include "devicectl/robot/RobotStatus.h"
#include "devicectl/robot/RobotUnitServices.h"
#include "platform/serial/SerialDevice.h"

namespace rondelinectrl {

// The robot settings: seven offsets and modes (bytes) and one 16-bit value.
struct RobotSettings {
    std::array<std::uint8_t, 7> bytes{};
    std::uint32_t value16 = 0;
    bool operator==(const RobotSettings&) const = default;
};

// What the handler uses of its surroundings. Every pointer may be null (nothing restarts,
// no firmware images); clock null means the system clock; trace and log empty mean the
// library's debug trace and event log.
struct HandlerServices {
    brisquel::Clock* clock = nullptr;
    CLoader::Tracer trace;
    CLoader::Logger log;
    DeviceRestarter* restarter = nullptr;
    FirmwareImages* images = nullptr;
};

// The robot command layer of one unit: owns the serial link, polls the status word while
// handling the cover and the ink button, sends the named commands, runs robot actions and
// waits as workers, keeps the link alive through time-outs (kind 28 every 100 ms, reopen,
// device restart) and updates the controller's firmware.
//
// Results follow RobotResult: 0x80000000 for a lost link everywhere; otherwise as each
// operation says. Callbacks go through the unit's robot worker frame (installed record and
// context, device index); they run on the thread that works: the caller's, the worker's or
// the time-out thread.
//
// No lock: the caller keeps one unit's operations from overlapping (one worker at a time).
class CHandler {
public:
    static constexpr std::uint32_t kBaudNormal = 9600;
    static constexpr std::uint32_t kReadConstantMs = 500;
    static constexpr std::uint32_t kPulseMs = 10;
    static constexpr int kBootAttempts = 5;
    static constexpr std::uint32_t kStatusSeconds = 30;
    static constexpr std::uint32_t kEndFlag = 0x4000000;  // action ends on "continue"
    // Waits that only the unit's progress ends get a deadline of their own, so a controller
    // that answers "busy" for ever, or a burner that never finishes, cannot hold a caller:
    // a calibration run (and the wait for the idle unit before it), a print action with
    // nobody to ask, and the wait for busy burners before the port opens.
    static constexpr std::uint32_t kCalibrateSeconds = 300;
    static constexpr std::uint32_t kPrintSeconds = 600;
    static constexpr std::uint32_t kHoldSeconds = 300;
    // A move takes seconds; a robot still busy after this long is logged as slow (and, with
    // nobody to ask, the action ends as failed). An unanswered unit error is given up as an abort after an
    // hour. Polls that wait for the robot come kPollPauseMs apart, never back to back.
    static constexpr std::uint32_t kMoveSeconds = 120;
    static constexpr std::uint32_t kAttentionSeconds = 3600;
    static constexpr std::uint32_t kPollPauseMs = 100;
    // Reads of kReadConstantMs each that an acknowledgement is waited for.
    static constexpr int kAckReads = 10;

    CHandler(RobotWorkerFrame& frame, std::unique_ptr<brisquel::serial::SerialDevice> port,
             HandlerServices services = {});
    ~CHandler();
    CHandler(const CHandler&) = delete;
    CHandler& operator=(const CHandler&) = delete;

    // Set-up.
    void InitHandler(std::int32_t device);
    void SetDevicePath(const std::string& portName);
    const std::string& DevicePath() const { return devicePath_; }
    void SetDeviceIds(const std::string& bridgeDeviceId, const std::string& restartDeviceId);
    // Installs the caller's record and context (the exports do this before they work).
    void SetCallback(const RobotCallbackRecord& record, std::uintptr_t context);
    // The burners in use, which the handler holds around every open of the port.
    void SetBurners(std::vector<HeldBurner*> burners);
    // False when a burner stayed busy past kHoldSeconds: every hold is taken back then and
    // no drive was released.
    bool HoldDrives();
    void ReleaseDrives();

    // State.
    std::uint32_t GetLastError() const;
    std::string GetLastErrorText() const;
    bool IsError() const;
    std::uint32_t GetLastRetVal() const { return frame_.GetLastRetVal(); }
    // Whether the last action worker may have ended without the robot doing its action: the
    // robot did not acknowledge the action's byte (it may never have taken it), or the action
    // went on after a unit error on the caller's continue (the robot may not have finished it).
    // Its result alone then does not show that the discs are where the action puts them.
    bool LastActionInDoubt() const { return actionInDoubt_.load(); }
    // Whether the last ConnectRondeline read a version the controller reported (its
    // acknowledgement and both bytes); a version 0 without it is a unit that did not answer.
    bool VersionReported() const { return versionReported_.load(); }
    bool IsChangeInk() const { return changeInk_.load(); }
    void ChangeInk(bool on) { changeInk_.store(on); }
    std::uint32_t StoredStatus() const { return status_.load(); }
    std::uint32_t UpdatePercentValue() const { return updatePercent_.load(); }
    CLoader& Link() { return link_; }

    // Link.
    std::uint32_t ConnectRondeline(std::uint32_t* version);
    // The status word, or 0x80000000 when the link is lost (port closed, or the caller gave
    // up during a time-out sequence). noAck: the cover handling sends nothing; notify: an
    // open cover is reported (kinds 29 to 31, 33) instead of returned. A controller silent for
    // `seconds` gets its port reopened after every failed poll. Without an installed record
    // nobody can end a wait, so the time-out sequence and the wait for an open cover end
    // after `seconds` on their own.
    std::uint32_t GetStatus(bool noAck, bool notify, std::uint32_t seconds);

    // Commands (each polls the status first; see the byte table of the robot protocol).
    std::int32_t LoadStart();
    std::int32_t EjectStart();
    std::uint32_t TrayFinish();
    std::uint32_t EnableBuzzer(std::uint8_t state);
    std::string GetDeviceInfo();
    std::int32_t CheckInk();
    std::int32_t ClearInk();
    std::int32_t StartCalibrate();
    std::int32_t StartCalibrateMedia();
    std::int32_t Park();
    std::int32_t GetSettings(RobotSettings* settings);
    std::int32_t SetSettings(const RobotSettings& settings);
    std::int32_t TestCDDetect();

    // Asked on the action's worker once the caller has answered a unit error of the action
    // Continue, before the robot is told to go on (0xDD): told so, a pick that found its place
    // empty picks again, and a failed move may finish. Given by a caller whose action takes a
    // blank: false, and the robot is told to abort instead (the abort sequence), so it takes
    // none; the action then ends as one that found its place empty (RobotResult::InputEmpty),
    // in doubt (what the move did before its error, its status does not tell).
    using ContinueGate = std::function<bool()>;

    // Workers: start through the unit's frame (start event, install, one worker at a time).
    WorkerStart Action(const RobotCallbackRecord& record, std::uintptr_t context, std::uint32_t action,
                       ContinueGate continueGate = {});
    WorkerStart Wait(const RobotCallbackRecord& record, std::uintptr_t context);
    // The worker bodies, also callable directly (tests, jobs that run them in place).
    // Without an installed record the action's error wait ends as an abort (0x40000000) and
    // the wait for the unit ends after 30 s with the status as it is.
    std::uint32_t RunActionThread(std::uint32_t action, const ContinueGate& continueGate = {});
    std::uint32_t RunWaitThread();

    // Firmware (results 0, 0x100 ... 0x900).
    // The whole request of the library's firmware export: installs record (the context stays
    // as installed before), reports STARTUP_START, verifies, and only when the controller
    // differs updates and reports STARTUP_UPDATECOMPLETE and STARTUP_CLOSE. The start-up
    // events carry device 0 and context 0.
    std::uint32_t RunFirmwareUpdate(const RobotCallbackRecord& record);
    std::uint32_t UpdateFirmware();
    std::uint32_t VerifyFirmware();
    std::uint32_t UpdatePercent(std::uint32_t index, std::uint32_t count);

    // Transfer geometry of the program image.
    static constexpr std::uint32_t kProgramStart = 0x400;
    static constexpr std::uint32_t kBlockSize = 128;
    static constexpr std::uint32_t kUtilityStart = 0xF780;
    static constexpr std::uint32_t kUtilitySize = 1920;
    // Blocks needed for a program bound: those that hold buffer bytes from the program start
    // up to the bound.
    static std::uint32_t BlockCount(std::uint32_t progBound);

private:
    class TimeoutWatch;
    friend class TimeoutWatch;

    void Trace(std::string_view name) const;
    void Log(std::string_view text) const;
    std::uint32_t Report(std::uint32_t kind, std::uint32_t code = 0, std::uint32_t value = 0,
                         std::uint32_t answerWhenEmpty = 1) const;
    bool HasCallback() const;
    void Sleep(std::uint32_t ms) const;

    // Bytes: Send writes one byte (a closed port raises), Receive reads one (a closed port
    // raises instead of giving 0). ReadAck logs a wrong or missing acknowledgement (none within
    // kAckReads reads) with the name and gives whether the acknowledgement was right.
    void Send(std::uint8_t byte);
    std::uint8_t Receive();
    bool ReadAck(std::string_view name);
    void Command(RobotCommand command);

    bool Reopen();
    void RunTimeoutThread(TimeoutWatch& watch, std::uint32_t seconds);
    // GetStatus (0, 1, 30): the poll before and between commands.
    std::uint32_t Poll() { return GetStatus(false, true, kStatusSeconds); }
    // A poll after an action byte (or before one, afterAction false): while the status shows
    // the robot moving (busy without the unit error), polls again every kPollPauseMs with a
    // tick to the caller, until the move ends. A controller that stays silent while it moves
    // is waited for by the poll's own time-out sequence. Still busy after kMoveSeconds, the
    // event log says so once and the ticks go on: a slow move is no unit error, and only the
    // caller ends the wait. With nobody to tick to, the status then comes back with the error
    // bit set: the action has failed. A caller that answers a tick with 0 stops the wait:
    // 0x40000000 (the robot is not stopped).
    std::uint32_t PollSettled(bool afterAction = true);
    std::int32_t Calibrate(RobotCommand command);
    std::uint32_t EndSequence(bool abort);
    bool ReadCounter(RobotCommand command, const char* failure, std::uint8_t* bytes);

    // Firmware steps; failures only through the error state.
    void DisplayError(std::uint32_t code, std::uint32_t detail, const std::string& text);
    void ClearError();
    void LoadUtil(int identity, std::span<const std::uint8_t> utility);
    void EraseProg(int identity);
    void WriteProg(int identity, std::span<const std::uint8_t> program, std::uint32_t bound);
    void VerifyProg(int identity, std::span<const std::uint8_t> program, std::uint32_t bound);
    // Fills the buffers, boots the loader, reads its utility: nothing to go on, or the
    // result to give at once (0 without a program image, 0x100, 0x200).
    std::optional<std::uint32_t> PrepareFirmware(std::vector<std::uint8_t>& program,
                                                 std::vector<std::uint8_t>& utility, std::uint32_t* bound,
                                                 int* identity);
    bool Cancelled(std::uint32_t index, std::uint32_t count);

    RobotWorkerFrame& frame_;
    brisquel::Clock& clock_;
    CLoader::Tracer trace_;
    CLoader::Logger log_;
    DeviceRestarter* restarter_;
    FirmwareImages* images_;
    std::string bridgeDeviceId_;
    std::string restartDeviceId_;
    std::string devicePath_;
    std::vector<HeldBurner*> burners_;
    // What this handler installed last in the frame (the frame does not tell): whether a
    // record is there, and the context that goes with it.
    std::atomic<std::uintptr_t> context_{0};
    std::atomic<bool> hasCallback_{false};
    bool drivesHeld_ = false;
    std::atomic<std::uint32_t> status_{0};
    std::atomic<bool> changeInk_{false};
    std::atomic<bool> actionInDoubt_{false};
    std::atomic<bool> versionReported_{false};
    std::atomic<bool> timeoutActive_{false};
    std::atomic<std::uint32_t> timeoutReason_{0};
    std::atomic<std::uint32_t> updatePercent_{0};
    CLoader link_;
};

}  // namespace rondelinectrl

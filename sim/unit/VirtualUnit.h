#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "sim/printer/picture/PageRenderer.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "sim/printer/status/StatusPrinter.h"
#include "sim/robot/PtyRobotServer.h"
#include "sim/robot/RobotController.h"
#include "sim/unit/DiscModel.h"
#include "sim/unit/UnitDescription.h"

namespace brisquel::sim {

// A whole unit in one process: the robot controller on a pseudo-terminal, the printer behind
// a socket, one to four burners as "stdio:" pseudo-drives with trays, one model of the discs
// that all three share, and the device-tree description file that lets the device library
// find the unit as it finds a real one.
//
// The arm reaches the first burner: a disc the robot puts into the burner tray becomes that
// burner's medium file, and leaves it when the robot picks it. A print job the printer
// receives is held (the robot's status shows it) until a print action prints it onto the disc
// on the printer tray; the picture is kept with the disc.
//
// Nothing the software under test does wrong is hidden: every protocol error (an unknown
// robot byte, an action into a closed burner tray, a byte outside any printer packet, a print
// with no job or no disc) goes to the log (standard error) and to Errors() and the state.
//
// Thread-safe: the ports, the control socket and a test may call it at once.
class VirtualUnit {
public:
    using Place = RobotController::Place;

    struct Options {
        std::filesystem::path folder;
        int burners = 1;
        std::uint32_t actionMs = 200;
        RobotController::BusyManner busy = RobotController::BusyManner::Answer;
        // The program the bridge's reset command runs (with "--folder <folder> --request
        // reset bridge"); empty: the bridge has no reset command.
        std::filesystem::path resetProgram{};
        // Picture resolution of printed labels.
        unsigned pictureDpi = 150;
        // The printer's USB serial and the prefix of the unit's node ids in a shared
        // description file.
        std::string serial = kVirtualPrinterSerial;
        std::string idPrefix{};
        // Writes the description file instead of the unit (several units share one); it
        // takes this unit's ports. Empty: the unit writes its own file.
        std::function<bool(std::string* error)> describe{};
        // For tests: runs on a received job's decoding thread before the decode, so that a
        // test can hold a decode back.
        std::function<void()> beforeDecode{};
    };

    VirtualUnit(Options options, Clock& clock);
    ~VirtualUnit();
    VirtualUnit(const VirtualUnit&) = delete;
    VirtualUnit& operator=(const VirtualUnit&) = delete;

    // Makes the folders and the burners (trays closed, no disc). With `servePorts`, also
    // opens the pseudo-terminal and the printer socket and writes the description file.
    // False with the reason in `error`.
    bool Start(bool servePorts, std::string* error = nullptr);
    void Stop();

    RobotController& Robot() { return robot_; }
    StatusPrinter& Printer() { return status_; }
    DiscModel& Discs() { return discs_; }

    std::filesystem::path DescriptionPath() const { return options_.folder / "devices.ini"; }
    std::filesystem::path PrinterSocketPath() const { return options_.folder / "printer.sock"; }
    std::filesystem::path ControlSocketPath() const { return options_.folder / "control.sock"; }
    std::filesystem::path BurnerFolder(int burner) const;
    std::filesystem::path BurnerMedium(int burner) const { return BurnerFolder(burner) / "disc"; }
    std::string RobotPort() const;
    // What the description file says of this unit.
    UnitPorts Ports() const;

    // Requests of the control socket.
    bool LoadBlanks(Place basket, int count, std::string* error = nullptr);
    void SetActionTime(std::uint32_t ms);
    void SetBusyManner(RobotController::BusyManner manner);
    // The robot drops the acknowledgement of the next `times` commands `action` (a second
    // request for the same action replaces the first).
    void DropAckOf(std::uint8_t action, int times = 1);
    // The printer reports a paper jam while it prints disc `id` (which then stays unprinted).
    void JamOnDisc(int id);
    // What is wrong with a blank: write-protected (a burn onto it fails), unreadable (the
    // drive cannot read the medium at all), full (a closed disc: an earlier session and no
    // room for another) or appendable (an earlier session, the disc left open for more).
    // The medium file shows it as the kit's pseudo-drive reads it: no write bits, no read
    // bits, an ISO 9660 session, and that session with the sticky bit for a disc left open.
    enum class Medium { ReadOnly, Unreadable, Full, Appendable };
    // Disc `id` (loaded already or still to come) has that fault.
    bool SpoilDisc(int id, Medium fault, std::string* error = nullptr);
    bool ReadOnlyDisc(int id, std::string* error = nullptr) { return SpoilDisc(id, Medium::ReadOnly, error); }
    // For `seconds`: the robot's link goes dead (no answer at all) and comes back; the printer
    // goes offline (answers nothing on its status side) and comes back.
    void LinkDown(std::uint32_t seconds);
    // The robot's link goes down just as the robot is next sent `command`, which it then
    // never takes, and comes back `seconds` later.
    void LinkDownAt(std::uint8_t command, std::uint32_t seconds);
    void PrinterOffline(std::uint32_t seconds);
    // For `seconds` the whole unit hangs, as behind a hung USB hub: the robot answers nothing,
    // the printer's port neither reads nor sends, and the kit's calls on the burners wait
    // (their folders hold the pseudo-drive's stall file). A move or a print under way goes on.
    void Stall(std::uint32_t seconds);
    // Once the robot has ended its next action `action`, the burners' drives hang for
    // `seconds` (the kit's calls on them wait, a tray neither opens nor closes); the robot and
    // the printer go on.
    void StallBurnersAfter(std::uint8_t action, std::uint32_t seconds);
    // For `seconds` one burner alone hangs (its kit calls wait); the robot and the printer go
    // on. The stall ends by itself. False for a burner the unit does not have.
    bool StallBurner(int burner, std::uint32_t seconds, std::string* error = nullptr);
    // The robot's next action ends in a unit error, which stands until the PC continues or ends
    // the action.
    void FailNextAction();
    // The robot's next action `action` goes wrong as `how` says: it ends in a unit error having
    // moved nothing, it does all it does and then ends in a unit error, or it reports itself
    // done having done nothing (a second such fault replaces the first).
    void FaultAction(std::uint8_t action, RobotController::ActionFault how);
    // The robot's next action `action` runs until ReleaseHeldAction(), or for `seconds` at
    // most: a run waits at that step while a test looks at the unit.
    void HoldAction(std::uint8_t action, std::uint32_t seconds);
    void ReleaseHeldAction();
    // The bridge restarts: the pseudo-terminal goes away and a new one comes; the description
    // file names the new one.
    bool ResetBridge(std::string* error = nullptr);
    // One request line ("state", "load left 10", ...); the reply, one JSON object.
    std::string Request(std::string_view line);

    // The printer's command stream as its port gives it.
    void ReceiveCommand(std::span<const std::uint8_t> bytes);
    void ReceiveJobEnd();
    // Work that must not run inside the robot's observer: sets the print-held bit again
    // while more jobs wait. The program calls it every few milliseconds.
    void Pump();

    std::string StateJson();
    std::vector<std::string> Errors() const;
    int JobsHeld() const;

private:
    struct HeldJob {
        RenderedPage picture;
        std::string error;  // why the stream did not decode whole
        // Dots the job prints per ink (cyan, magenta, yellow, black), taken from the
        // cartridges' counters when it prints.
        std::array<std::uint32_t, 4> inkDots{};
    };
    struct Fault {
        std::string kind;
        // The disc, or the action byte of "drop-ack", "link-down-at", "hold", "error-after",
        // "false-done", "burner-stall-after" and "unit-error" (0: the next action, whichever
        // it is). `times` of "burner-stall-after" is the stall's seconds.
        int disc = 0;
        int times = 1;
        bool fired = false;
    };

    void OnAction(const RobotController::CompletedAction& action);
    bool ApplyMediumFault(int id, Medium fault, std::string* error);
    void Print(std::uint8_t action);
    // A received job's stream, decoded and drawn as it will print (its errors logged).
    HeldJob Decode(std::span<const std::uint8_t> stream);
    void Discard();
    void Log(const std::string& text);
    bool WriteDescription(std::string* error);
    bool OpenRobotPort(std::string* error);

    Options options_;
    RobotController robot_;
    StatusPrinter status_;
    DiscModel discs_;
    std::unique_ptr<SocketPrinter> printerPort_;
    mutable std::mutex portMutex_;
    std::unique_ptr<PtyRobotServer> robotPort_;
    bool servePorts_ = false;

    mutable std::mutex mutex_;
    std::vector<std::uint8_t> incoming_;  // the job being received
    int printed_ = 0;
    std::atomic<bool> rearmPrintHeld_{false};
    std::vector<Fault> faults_;
    std::map<int, Medium> spoiled_;
    // When the timed faults end (clock milliseconds; 0: none running).
    std::uint64_t linkBackAt_ = 0;
    std::uint64_t printerBackAt_ = 0;
    std::uint64_t stallEndsAt_ = 0;
    Clock& clock_;
    std::vector<std::string> errors_;
    // The robot's ended actions, the latest kActionLog of them, for a test that looks at what
    // the unit did after a point: the action byte and how many discs it moved.
    static constexpr std::size_t kActionLog = 256;
    struct EndedAction {
        std::uint8_t action = 0;
        std::size_t moved = 0;
    };
    std::deque<EndedAction> endedActions_;
    std::size_t actionsEnded_ = 0;
    // The jobs received and not yet printed, oldest first, each decoded on a thread of its own:
    // a job counts as held from its last byte, and the port answers at once after it, as the
    // printer's does. Declared last with dropped_, so that they are the first to go: a decode
    // that still runs is waited for while the log it may write to is still there.
    std::deque<std::future<HeldJob>> held_;
    // Dropped jobs whose decode had not ended: kept until it does, so that the robot answers
    // the discard at once, as a real printer does, rather than after the decode.
    std::vector<std::future<HeldJob>> dropped_;
};

}  // namespace brisquel::sim

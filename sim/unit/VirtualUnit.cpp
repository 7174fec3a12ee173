#include "sim/unit/VirtualUnit.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/burnkit/StdioStall.h"
#include "platform/burnkit/StdioTray.h"
#include "platform/devices/DeviceDescription.h"
#include "sim/printer/decoder/PrintSimulator.h"
#include "sim/printer/picture/PngWriter.h"
#include "sim/unit/EarlierSession.h"

namespace brisquel::sim {

namespace {

// The firmware version the device library takes as current.
constexpr std::uint16_t kRobotVersion = 0x182;
// The job-status query answers "active" while a job waits: as many times as anyone asks.
constexpr int kAlwaysActive = INT_MAX;

std::string ActionName(std::uint8_t action) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", action);
    return text;
}

}  // namespace

VirtualUnit::VirtualUnit(Options options, Clock& clock)
    : options_(std::move(options)),
      robot_(clock),
      discs_(options_.folder / "discs", options_.folder / "burner0"),
      clock_(clock) {
    robot_.SetVersion(kRobotVersion);
    robot_.SetBaskets(0, 0);
    robot_.SetActionTime(options_.actionMs);
    robot_.SetBusyManner(options_.busy);
    robot_.SetActionObserver([this](const RobotController::CompletedAction& action) { OnAction(action); });
    robot_.SetProtocolObserver([this](const std::string& text) { Log("robot: " + text); });
    const std::filesystem::path tray = BurnerFolder(0);
    robot_.SetBurnerTrayGate([tray] { return burnkit::ReadStdioTray(tray).value_or(true); });
}

VirtualUnit::~VirtualUnit() {
    Stop();
}

std::filesystem::path VirtualUnit::BurnerFolder(int burner) const {
    return options_.folder / ("burner" + std::to_string(burner));
}

std::string VirtualUnit::RobotPort() const {
    std::lock_guard lock(portMutex_);
    return robotPort_ ? robotPort_->SlavePath() : std::string();
}

bool VirtualUnit::Start(bool servePorts, std::string* error) {
    if (options_.burners < 1 || options_.burners > kMaxBurners) {
        if (error) *error = "a unit has 1 to " + std::to_string(kMaxBurners) + " burners";
        return false;
    }
    std::error_code failure;
    std::filesystem::create_directories(options_.folder / "discs", failure);
    for (int i = 0; i < options_.burners && !failure; ++i) {
        std::filesystem::create_directories(BurnerFolder(i), failure);
        // A burner starts closed and empty; a disc left from an earlier run is not ours.
        if (!failure) std::filesystem::remove(BurnerMedium(i), failure);
        if (!failure) burnkit::ClearStdioStall(BurnerFolder(i));
        if (!failure && !burnkit::WriteStdioTray(BurnerFolder(i), false, error)) return false;
    }
    if (failure) {
        if (error) *error = "Cannot prepare " + options_.folder.string() + ": " + failure.message();
        return false;
    }
    servePorts_ = servePorts;
    if (!servePorts) return true;

    SocketPrinter::Handlers handlers;
    handlers.command = [this](std::span<const std::uint8_t> bytes) { ReceiveCommand(bytes); };
    handlers.jobEnd = [this] { ReceiveJobEnd(); };
    handlers.protocolError = [this](const std::string& text) { Log("printer: " + text); };
    printerPort_ = std::make_unique<SocketPrinter>(status_, std::move(handlers));
    if (!printerPort_->Listen(PrinterSocketPath(), error)) return false;
    printerPort_->Start();
    if (!OpenRobotPort(error)) return false;
    return WriteDescription(error);
}

void VirtualUnit::Stop() {
    if (printerPort_) printerPort_->Stop();
    std::lock_guard lock(portMutex_);
    if (robotPort_) robotPort_->Stop();
}

bool VirtualUnit::OpenRobotPort(std::string* error) {
    auto server = std::make_unique<PtyRobotServer>(robot_);
    if (!server->Open()) {
        if (error) *error = std::string("No pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    server->Start();
    std::lock_guard lock(portMutex_);
    robotPort_ = std::move(server);
    return true;
}

UnitPorts VirtualUnit::Ports() const {
    UnitPorts ports;
    ports.printerSocket = PrinterSocketPath();
    ports.robotPort = RobotPort();
    for (int i = 0; i < options_.burners; ++i) ports.burnerMedia.push_back(BurnerMedium(i));
    if (!options_.resetProgram.empty())
        ports.bridgeReset = {options_.resetProgram.string(), "--folder", options_.folder.string(),
                             "--request", "reset bridge"};
    ports.serial = options_.serial;
    ports.idPrefix = options_.idPrefix;
    return ports;
}

bool VirtualUnit::WriteDescription(std::string* error) {
    if (options_.describe) return options_.describe(error);
    return devices::SaveDeviceDescription(DescriptionPath(), DescribeUnit(Ports()), error);
}

bool VirtualUnit::ResetBridge(std::string* error) {
    {
        // The old line goes away first, as a restarted bridge's port does.
        std::lock_guard lock(portMutex_);
        robotPort_.reset();
    }
    std::fprintf(stderr, "sim-unit: bridge reset: the robot's port restarts\n");
    if (!OpenRobotPort(error)) return false;
    return WriteDescription(error);
}

void VirtualUnit::Log(const std::string& text) {
    std::fprintf(stderr, "sim-unit: %s\n", text.c_str());
    std::lock_guard lock(mutex_);
    errors_.push_back(text);
}

std::vector<std::string> VirtualUnit::Errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

int VirtualUnit::JobsHeld() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(held_.size());
}

bool VirtualUnit::LoadBlanks(Place basket, int count, std::string* error) {
    if (count < 0 || count > 1000) {
        if (error) *error = "a basket takes 0 to 1000 discs at a time";
        return false;
    }
    const auto ids = discs_.AddBlanks(basket, count, error);
    if (!ids) return false;
    {
        std::lock_guard lock(mutex_);
        for (int id : *ids)
            if (const auto fault = spoiled_.find(id); fault != spoiled_.end())
                if (!ApplyMediumFault(id, fault->second, error)) return false;
    }
    robot_.SetBaskets(discs_.Count(Place::LeftBasket), discs_.Count(Place::RightBasket));
    return true;
}

void VirtualUnit::SetActionTime(std::uint32_t ms) {
    robot_.SetActionTime(ms);
}

void VirtualUnit::SetBusyManner(RobotController::BusyManner manner) {
    robot_.SetBusyManner(manner);
}

void VirtualUnit::DropAckOf(std::uint8_t action, int times) {
    robot_.DropAckOf(action, times);
    std::lock_guard lock(mutex_);
    for (Fault& fault : faults_)
        if (fault.kind == "drop-ack" && fault.disc == action) {
            fault.times = times;
            return;
        }
    faults_.push_back({"drop-ack", action, times, false});
}

void VirtualUnit::JamOnDisc(int id) {
    std::lock_guard lock(mutex_);
    faults_.push_back({"jam", id, 1, false});
}

bool VirtualUnit::SpoilDisc(int id, Medium fault, std::string* error) {
    static const char* const kNames[] = {"read-only", "unreadable", "full", "appendable"};
    std::lock_guard lock(mutex_);
    spoiled_[id] = fault;
    faults_.push_back({kNames[static_cast<int>(fault)], id, 1, false});
    return !discs_.Find(id) || ApplyMediumFault(id, fault, error);
}

// With the unit's lock held.
bool VirtualUnit::ApplyMediumFault(int id, Medium fault, std::string* error) {
    const auto disc = discs_.Find(id);
    if (!disc) return true;
    using std::filesystem::perms;
    std::error_code failure;
    switch (fault) {
        case Medium::ReadOnly:
            std::filesystem::permissions(disc->medium,
                                         perms::owner_read | perms::group_read | perms::others_read, failure);
            break;
        case Medium::Unreadable:
            // Writable still: the drive fails on reading it, not on a write protection.
            std::filesystem::permissions(disc->medium, perms::owner_write, failure);
            break;
        case Medium::Full:
        case Medium::Appendable: {
            std::string reason;
            if (!WriteEarlierSession(disc->medium, id, options_.folder / "discs", &reason)) {
                if (error) *error = reason;
                return false;
            }
            const perms open = fault == Medium::Appendable ? perms::sticky_bit : perms::none;
            std::filesystem::permissions(
                disc->medium,
                perms::owner_read | perms::owner_write | perms::group_read | perms::others_read | open,
                failure);
            break;
        }
    }
    if (failure) {
        if (error) *error = "Cannot spoil " + disc->medium.string() + ": " + failure.message();
        return false;
    }
    return true;
}

void VirtualUnit::LinkDown(std::uint32_t seconds) {
    robot_.SetSilent(true);
    std::lock_guard lock(mutex_);
    linkBackAt_ = clock_.NowMs() + std::uint64_t{seconds} * 1000;
    faults_.push_back({"link-down", static_cast<int>(seconds), 1, true});
}

void VirtualUnit::LinkDownAt(std::uint8_t command, std::uint32_t seconds) {
    robot_.LoseCommand(command, seconds * 1000);
    std::lock_guard lock(mutex_);
    faults_.push_back({"link-down-at", command, 1, false});
}

void VirtualUnit::FailNextAction() {
    robot_.FailNextAction(0);
    std::lock_guard lock(mutex_);
    faults_.push_back({"unit-error", 0, 1, false});
}

void VirtualUnit::FaultAction(std::uint8_t action, RobotController::ActionFault how) {
    using F = RobotController::ActionFault;
    robot_.FaultAction(action, how);
    const char* kind = how == F::ErrorDuring      ? "unit-error"
                       : how == F::ErrorAfterDone ? "error-after"
                                                  : "false-done";
    std::lock_guard lock(mutex_);
    // The robot keeps one such fault: one that has not fired yet is replaced.
    std::erase_if(faults_, [](const Fault& fault) {
        return !fault.fired && fault.disc != 0 &&
               (fault.kind == "unit-error" || fault.kind == "error-after" || fault.kind == "false-done");
    });
    faults_.push_back({kind, action, 1, false});
}

void VirtualUnit::HoldAction(std::uint8_t action, std::uint32_t seconds) {
    robot_.HoldAction(action, seconds * 1000);
    std::lock_guard lock(mutex_);
    std::erase_if(faults_, [](const Fault& fault) { return fault.kind == "hold"; });
    faults_.push_back({"hold", action, 1, false});
}

void VirtualUnit::ReleaseHeldAction() {
    robot_.ReleaseHeldAction();
}

void VirtualUnit::PrinterOffline(std::uint32_t seconds) {
    status_.SetSilent(true);
    std::lock_guard lock(mutex_);
    printerBackAt_ = clock_.NowMs() + std::uint64_t{seconds} * 1000;
    faults_.push_back({"offline", static_cast<int>(seconds), 1, true});
}

void VirtualUnit::Stall(std::uint32_t seconds) {
    robot_.SetSilent(true);
    if (printerPort_) printerPort_->Hold(true);
    const auto until = burnkit::StallClock::now() + std::chrono::seconds(seconds);
    for (int i = 0; i < options_.burners; ++i) {
        std::string error;
        if (!burnkit::WriteStdioStall(BurnerFolder(i), until, &error)) Log("burner: " + error);
    }
    std::lock_guard lock(mutex_);
    stallEndsAt_ = clock_.NowMs() + std::uint64_t{seconds} * 1000;
    faults_.push_back({"stall", static_cast<int>(seconds), 1, true});
}

void VirtualUnit::StallBurnersAfter(std::uint8_t action, std::uint32_t seconds) {
    std::lock_guard lock(mutex_);
    faults_.push_back({"burner-stall-after", action, static_cast<int>(seconds), false});
}

bool VirtualUnit::StallBurner(int burner, std::uint32_t seconds, std::string* error) {
    if (burner < 0 || burner >= options_.burners) {
        if (error) *error = "the unit has " + std::to_string(options_.burners) + " burners";
        return false;
    }
    const auto until = burnkit::StallClock::now() + std::chrono::seconds(seconds);
    if (!burnkit::WriteStdioStall(BurnerFolder(burner), until, error)) return false;
    std::lock_guard lock(mutex_);
    faults_.push_back({"stall-burner", static_cast<int>(seconds), 1, true});
    return true;
}

void VirtualUnit::ReceiveCommand(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
}

void VirtualUnit::ReceiveJobEnd() {
    std::vector<std::uint8_t> stream;
    {
        std::lock_guard lock(mutex_);
        stream.swap(incoming_);
    }
    // Decoded beside the port, so that the print action itself stays short and the port goes
    // on answering; the print action waits for it where it is not done yet.
    std::future<HeldJob> job =
        std::async(std::launch::async, [this, stream = std::move(stream)] { return Decode(stream); });
    {
        // The printer's answers change with the held jobs, under the same lock: a print that
        // ends meanwhile sees this job and does not answer "done".
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(job));
        status_.SetJobActiveAnswers(kAlwaysActive);
    }
    robot_.SetPrintHeld(true);
}

VirtualUnit::HeldJob VirtualUnit::Decode(std::span<const std::uint8_t> stream) {
    HeldJob job;
    if (options_.beforeDecode) options_.beforeDecode();
    printer::PrintSimulator simulator(printer::PrintParams{});
    if (!simulator.Run(stream, &job.error) && job.error.empty()) job.error = "the stream did not decode";
    if (simulator.Pages().empty()) {
        if (job.error.empty()) job.error = "the job prints no page";
    } else {
        job.picture = RenderPages(simulator.Pages(), options_.pictureDpi);
        // Planes 0-2 are the colour head's cyan, magenta and yellow, plane 3 the black head.
        for (const auto& page : simulator.Pages())
            for (int plane = 0; plane < 4; ++plane) {
                std::uint32_t& dots = job.inkDots[static_cast<std::size_t>(plane)];
                page.dots.ForEachTileRow(plane, [&](int, int, auto times) {
                    for (const std::uint8_t t : times) dots += t;
                });
            }
    }
    if (simulator.CutShort()) {
        // A job stopped on its way (Stop, a killed filter) ends in the daemon's completion: the
        // printer drops what it cannot print, and no byte was read outside a command.
        std::fprintf(stderr, "sim-unit: printer: job of %zu bytes: %s\n", stream.size(), job.error.c_str());
    } else if (!job.error.empty()) {
        Log("printer: job of " + std::to_string(stream.size()) + " bytes: " + job.error);
    }
    return job;
}

void VirtualUnit::Pump() {
    if (rearmPrintHeld_.exchange(false) && JobsHeld() > 0) robot_.SetPrintHeld(true);
    bool linkBack = false, printerBack = false, stallOver = false;
    {
        std::lock_guard lock(mutex_);
        const std::uint64_t now = clock_.NowMs();
        if (linkBackAt_ != 0 && now >= linkBackAt_) {
            linkBackAt_ = 0;
            linkBack = stallEndsAt_ == 0;
        }
        if (printerBackAt_ != 0 && now >= printerBackAt_) {
            printerBackAt_ = 0;
            printerBack = true;
        }
        if (stallEndsAt_ != 0 && now >= stallEndsAt_) {
            stallEndsAt_ = 0;
            stallOver = true;
            // A link that went down during the stall stays down until its own end.
            linkBack = linkBackAt_ == 0;
        }
    }
    if (linkBack) robot_.SetSilent(false);
    if (printerBack) status_.SetSilent(false);
    if (stallOver) {
        for (int i = 0; i < options_.burners; ++i) burnkit::ClearStdioStall(BurnerFolder(i));
        if (printerPort_) printerPort_->Hold(false);
    }
}

void VirtualUnit::OnAction(const RobotController::CompletedAction& action) {
    if (action.discarded) {
        Discard();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ++actionsEnded_;
        endedActions_.push_back({action.action, action.moves.size()});
        if (endedActions_.size() > kActionLog) endedActions_.pop_front();
    }
    int burnerStall = 0;
    {
        std::lock_guard lock(mutex_);
        for (Fault& fault : faults_)
            if (!fault.fired && fault.kind == "burner-stall-after" && fault.disc == action.action) {
                fault.fired = true;
                burnerStall = fault.times;
            }
    }
    if (burnerStall > 0) {
        // The stall file ends itself at its time.
        const auto until = burnkit::StallClock::now() + std::chrono::seconds(burnerStall);
        for (int i = 0; i < options_.burners; ++i) {
            std::string error;
            if (!burnkit::WriteStdioStall(BurnerFolder(i), until, &error)) Log("burner: " + error);
        }
    }
    if (action.faulted) {
        std::lock_guard lock(mutex_);
        for (Fault& fault : faults_)
            if (!fault.fired && fault.disc == action.action &&
                (fault.kind == "unit-error" || fault.kind == "error-after" || fault.kind == "false-done"))
                fault.fired = true;
    } else if (action.error == "fault injected") {
        std::lock_guard lock(mutex_);
        for (Fault& fault : faults_)
            if (fault.kind == "unit-error" && fault.disc == 0) fault.fired = true;
    }
    // A failed action moved nothing (a closed tray was reported already), but for a swap whose
    // pick found the basket empty: its burned disc did reach the printer tray.
    if (!action.error.empty() && action.moves.empty()) return;
    for (std::size_t i = 0; i <= action.moves.size(); ++i) {
        if (action.printed && i == action.printAfterMoves) Print(action.action);
        if (i == action.moves.size()) break;
        const auto& move = action.moves[i];
        // The printer tray holds one disc: one dropped onto another is a fault of the run (the
        // robot's own flag cannot show it), kept on the error list; the disc still lands there.
        if (move.to == Place::PrinterTray) {
            const auto below = discs_.Top(Place::PrinterTray);
            const auto dropped = discs_.Top(move.from);
            if (below && dropped)
                Log("disc model: action " + ActionName(action.action) + " drops disc " +
                    std::to_string(dropped->id) + " onto disc " + std::to_string(below->id) +
                    " on the printer tray");
        }
        std::string error;
        if (!discs_.Move(move.from, move.to, &error)) {
            Log("disc model: action " + ActionName(action.action) + ": " + error);
            continue;
        }
        if (move.to != Place::BurnerTray) continue;
        // A write-protected disc is offered to the burner: the fault has taken effect.
        const auto disc = discs_.Top(Place::BurnerTray);
        std::lock_guard lock(mutex_);
        for (Fault& fault : faults_)
            if ((fault.kind == "read-only" || fault.kind == "unreadable" || fault.kind == "full" ||
                 fault.kind == "appendable") &&
                disc && fault.disc == disc->id)
                fault.fired = true;
    }
}

// Runs inside the robot's observer: must not call the robot. The robot told the printer to
// drop the job it holds: the job goes, and the printer reports that it cancelled it, so the
// job ends in the spooler as cancelled rather than waiting for a disc.
void VirtualUnit::Discard() {
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        if (held_.empty()) return;
        std::erase_if(dropped_, [](const std::future<HeldJob>& job) {
            return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        dropped_.push_back(std::move(held_.front()));
        held_.pop_front();
        more = !held_.empty();
        // Its report goes before any answer that the printer holds nothing more.
        status_.PrintLeft(StatusReport::Cancel, more ? std::nullopt : std::optional<int>(0));
    }
    if (more) rearmPrintHeld_ = true;
}

// Runs inside the robot's observer: must not call the robot.
void VirtualUnit::Print(std::uint8_t action) {
    const auto disc = discs_.Top(Place::PrinterTray);
    std::future<HeldJob> next;
    bool jam = false;
    {
        std::lock_guard lock(mutex_);
        if (held_.empty()) {
            errors_.push_back("printer: print action " + ActionName(action) + " with no job held");
            std::fprintf(stderr, "sim-unit: %s\n", errors_.back().c_str());
            return;
        }
        next = std::move(held_.front());
        held_.pop_front();
        if (!disc) {
            errors_.push_back("printer: print action " + ActionName(action) +
                              " with no disc on the printer tray");
            std::fprintf(stderr, "sim-unit: %s\n", errors_.back().c_str());
        }
    }
    // Outside the lock: the decode logs its errors.
    const HeldJob job = next.get();
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        for (Fault& fault : faults_)
            if (disc && fault.kind == "jam" && fault.disc == disc->id && !fault.fired) {
                fault.fired = jam = true;
            }
        if (disc && !jam && job.picture.width > 0) ++printed_;
        // Jobs that came while this one decoded count too: the printer answers "done" only
        // when it holds none. A jam's report goes before any such answer.
        more = !held_.empty();
        status_.PrintLeft(jam ? std::optional(StatusReport::PaperJam) : std::nullopt,
                          more ? std::nullopt : std::optional<int>(0));
    }
    if (more) rearmPrintHeld_ = true;
    if (jam) return;
    if (!disc || job.picture.width == 0) return;
    // A label printed over another is a disc spoiled: the software under test did wrong.
    if (!disc->picture.empty()) Log("printer: disc " + std::to_string(disc->id) + " printed a second time");
    // The cartridges' counters count what was printed, so the driver sees the ink go.
    status_.ConsumeInk(job.inkDots[3], job.inkDots[0], job.inkDots[1], job.inkDots[2]);
    const auto path = discs_.PicturePath(disc->id);
    if (!WritePng(path, job.picture.width, job.picture.height, job.picture.rgb)) {
        Log("printer: cannot write " + path.string());
        return;
    }
    discs_.SetPrinted(disc->id);
}

}  // namespace brisquel::sim

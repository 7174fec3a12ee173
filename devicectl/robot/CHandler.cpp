#include "devicectl/robot/CHandler.h"

#include <cerrno>
#include <thread>
#include <utility>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/LibraryApp.h"
#include "platform/serial/CSerialException.h"

namespace rondelinectrl {

using brisquel::serial::CSerialException;

namespace {

CLoader::Tracer LibraryTrace() {
    return [](std::string_view text) { LibraryApp().DebugTrace(text); };
}

// How long a reconnect tries again to open a port that it finds busy, and its pause between
// tries.
constexpr std::uint64_t kBusyPortMs = 3000;
constexpr std::uint32_t kBusyPortPauseMs = 20;

CLoader::Logger LibraryLog() {
    // Robot link lines carry no unit.
    return [](std::string_view text) { LibraryApp().WriteEventLog(-1, text); };
}

}  // namespace

CHandler::CHandler(RobotWorkerFrame& frame, std::unique_ptr<brisquel::serial::SerialDevice> port,
                   HandlerServices services)
    : frame_(frame),
      clock_(services.clock ? *services.clock : brisquel::SystemClock()),
      trace_(services.trace ? std::move(services.trace) : LibraryTrace()),
      log_(services.log ? std::move(services.log) : LibraryLog()),
      restarter_(services.restarter),
      images_(services.images),
      link_(std::move(port), clock_, trace_, log_) {}

CHandler::~CHandler() {
    // A worker still running uses the link; the frame's slot is joined by its owner, but a
    // handler that goes first must not leave it talking to a dead object.
    frame_.WaitForWorker();
}

void CHandler::Trace(std::string_view name) const {
    trace_(name);
}
void CHandler::Log(std::string_view text) const {
    log_(text);
}

std::uint32_t CHandler::Report(std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                               std::uint32_t answerWhenEmpty) const {
    return frame_.Report(kind, code, value, answerWhenEmpty);
}

bool CHandler::HasCallback() const {
    return hasCallback_.load();
}

void CHandler::Sleep(std::uint32_t ms) const {
    clock_.SleepFor(std::chrono::milliseconds(ms));
    // A manual clock returns at once; let the other thread of a time-out sequence run.
    std::this_thread::yield();
}

void CHandler::InitHandler(std::int32_t device) {
    Trace("CHandler::InitHandler");
    frame_.SetDevice(device);
}

void CHandler::SetDevicePath(const std::string& portName) {
    Trace("CHandler::SetDevicePath");
    devicePath_ = portName;
}

void CHandler::SetDeviceIds(const std::string& bridgeDeviceId, const std::string& restartDeviceId) {
    bridgeDeviceId_ = bridgeDeviceId;
    restartDeviceId_ = restartDeviceId;
}

void CHandler::SetCallback(const RobotCallbackRecord& record, std::uintptr_t context) {
    Trace("CHandler::SetCallback");
    context_ = context;
    hasCallback_ = !record.IsEmpty();
    frame_.Install(record, context);
}

void CHandler::SetBurners(std::vector<HeldBurner*> burners) {
    burners_ = std::move(burners);
}

bool CHandler::HoldDrives() {
    Trace("CHandler::HoldDrives");
    for (auto* burner : burners_) burner->AddHold();
    // A burner finishing its operation can take a while; check every 100 ms, not in a spin.
    const std::uint64_t start = clock_.NowMs();
    for (;;) {
        bool busy = false;
        for (auto* burner : burners_) busy = busy || burner->IsBusy();
        if (!busy) break;
        if (clock_.NowMs() - start >= std::uint64_t{kHoldSeconds} * 1000) {
            Log("Burners stayed busy; the port is not opened.");
            for (auto* burner : burners_) burner->RemoveHold();
            return false;
        }
        Sleep(100);
    }
    for (auto* burner : burners_) burner->DestroyDrive();
    drivesHeld_ = true;
    return true;
}

void CHandler::ReleaseDrives() {
    Trace("CHandler::ReleaseDrives");
    for (auto* burner : burners_) {
        burner->RecreateDrive();
        burner->RemoveHold();
    }
    drivesHeld_ = false;
}

std::uint32_t CHandler::GetLastError() const {
    return frame_.GetLastError();
}
std::string CHandler::GetLastErrorText() const {
    return frame_.GetLastErrorText();
}
// A cleared error state is code 0 (see ClearError); every error the handler sets has a code.
bool CHandler::IsError() const {
    return frame_.IsError() && frame_.GetLastError() != 0;
}

void CHandler::Send(std::uint8_t byte) {
    if (!link_.IsOpen()) throw CSerialException(EBADF);
    link_.TXbyte(byte);
}

std::uint8_t CHandler::Receive() {
    const int byte = link_.RXbyteChecked();
    if (byte < 0) throw CSerialException(EBADF);
    return static_cast<std::uint8_t>(byte);
}

bool CHandler::ReadAck(std::string_view name) {
    // A controller, or a PC, under heavy load may answer later than one read's time-out: the
    // acknowledgement is waited for a few reads more, so that it is neither taken for a lost
    // link nor left on the line to be read as the next answer. One that never comes leaves
    // the command in doubt; whether the link is lost, the next status poll finds out, with
    // the wait the user sees.
    for (int read = 0;; ++read) {
        try {
            if (Receive() == RobotByte::Ack) return true;
            break;
        } catch (const CSerialException& e) {
            if (e.Code() != ETIMEDOUT) throw;
            if (read + 1 >= kAckReads) break;
        }
    }
    Log("Unit did not acknowledge " + std::string(name) + "!");
    return false;
}

void CHandler::Command(RobotCommand command) {
    Send(static_cast<std::uint8_t>(command));
    ReadAck(toString(command));
}

// ---- connect -----------------------------------------------------------------------------

std::uint32_t CHandler::ConnectRondeline(std::uint32_t* version) {
    Trace("CHandler::ConnectRondeline");
    if (version) *version = 0;
    versionReported_ = false;
    // Busy burners that do not let go are a port that cannot be opened.
    if (!HoldDrives()) return RobotResult::LinkLost;
    // A port that was ours a moment ago may be held still: a program this process starts
    // just then (the label designer for another unit) holds a copy of its descriptor, and
    // with it the port's lock, until it runs its own code. The open finds the port busy until
    // then; a reconnect tries it again for a while rather than leave the unit without a link,
    // and says so when it cannot. A first connect fails at once, as a port held by another
    // program does.
    const bool reconnect = link_.IsOpen();
    const std::uint64_t start = clock_.NowMs();
    for (;;) {
        try {
            link_.OpenRondeline(devicePath_, kBaudNormal, 0, 0, kReadConstantMs, 0, 0, kPulseMs);
            break;
        } catch (const CSerialException& e) {
            if (reconnect && e.Code() == EBUSY && clock_.NowMs() - start < kBusyPortMs) {
                Sleep(kBusyPortPauseMs);
                continue;
            }
            ReleaseDrives();
            if (reconnect)
                Log("The robot's port " + devicePath_ + " could not be opened again: " + e.GetErrorMessage() +
                    ".");
            return RobotResult::LinkLost;
        }
    }
    ReleaseDrives();
    try {
        link_.ResetRondeline();
        clock_.SleepFor(std::chrono::milliseconds(700));
        Send(RobotByte::VersionFirst);
        Send(RobotByte::VersionSecond);
        if (Receive() == RobotByte::Ack) {
            const std::uint32_t low = Receive();
            const std::uint32_t high = Receive();
            if (version) *version = low + 256 * high;
            versionReported_ = true;
        } else {
            Log("Unit did not acknowledge unit version!");
        }
    } catch (const CSerialException&) {
        // The version stays 0; the status poll finds out whether the link works.
    }
    return 0;
}

}  // namespace rondelinectrl

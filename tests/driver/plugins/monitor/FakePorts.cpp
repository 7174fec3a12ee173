#include "FakePorts.h"

#include <algorithm>
#include <thread>

namespace brisquel::monitor::testing {

void ScriptedPort::Add(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    steps_.push_back({std::move(bytes), PortError::None});
}

// Queues the bytes as several reads, cycling through sizes, which must not be empty. With 10 bytes
// and sizes {3, 4} the pieces are 3, 4 and 3, provided kReadPieceBytes is no smaller than 4. A
// size of 0 counts as 1, as otherwise the loop would not advance. Each piece is added under its
// own lock, so a reader may take the first before the last is queued.
void ScriptedPort::AddChunked(std::span<const std::uint8_t> bytes, std::span<const std::size_t> sizes) {
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t n = std::min({sizes[i % sizes.size()], PortIo::kReadPieceBytes, bytes.size() - at});
        Add(std::vector<std::uint8_t>(
            bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + std::max<std::size_t>(n, 1))));
        at += std::max<std::size_t>(n, 1);
    }
}

// The error takes its place in the queue, so it is delivered only after the steps added before it.
void ScriptedPort::AddError(PortError error) {
    std::lock_guard lock(mutex_);
    steps_.push_back({{}, error});
}

// Turns true as soon as the last step is taken by Read, which may be before the reader has
// processed its bytes.
bool ScriptedPort::Exhausted() const {
    std::lock_guard lock(mutex_);
    return steps_.empty();
}

void ScriptedPort::SetWriteError(PortError error) {
    std::lock_guard lock(mutex_);
    writeError_ = error;
}

void ScriptedPort::SetOnWrite(std::function<void(std::span<const std::uint8_t>)> onWrite) {
    std::lock_guard lock(mutex_);
    onWrite_ = std::move(onWrite);
}

std::vector<std::vector<std::uint8_t>> ScriptedPort::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

PortResult ScriptedPort::Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) {
    std::function<void(std::span<const std::uint8_t>)> onWrite;
    {
        std::lock_guard lock(mutex_);
        // A set error stays in force until it is changed. The failed write is not recorded and
        // does not trigger the hook.
        if (writeError_ != PortError::None) return {0, writeError_};
        writes_.emplace_back(bytes.begin(), bytes.end());
        onWrite = onWrite_;
    }
    // Called from a copy after the lock is released, because hooks queue replies through
    // AddChunked, which takes mutex_ again.
    if (onWrite) onWrite(bytes);
    return {bytes.size(), PortError::None};
}

PortResult ScriptedPort::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds) {
    {
        std::lock_guard lock(mutex_);
        if (!steps_.empty()) {
            Step step = std::move(steps_.front());
            steps_.pop_front();
            // One call consumes one whole step. Bytes beyond the buffer's size are discarded, not
            // kept for the next read, so a step should fit the reader's buffer.
            const std::size_t n = std::min(step.bytes.size(), buffer.size());
            std::copy_n(step.bytes.begin(), n, buffer.begin());
            return {n, step.error};
        }
    }
    // Sleeps without the lock so that other threads can add steps meanwhile. The caller's deadline
    // is not used; this delay alone sets the pace of empty reads.
    if (emptyReadDelay_.count() > 0) std::this_thread::sleep_for(emptyReadDelay_);
    return {0, PortError::TimedOut};
}

PortResult PrinterPort::Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) {
    if (printer_.Disconnected()) return {0, PortError::Gone};
    printer_.Write(bytes);
    return {bytes.size(), PortError::None};
}

// Polls the printer every millisecond against real time. The deadline is tested after the data, so
// even a zero deadline returns bytes that are already pending.
PortResult PrinterPort::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (printer_.Disconnected()) return {0, PortError::Gone};
        if (printer_.Pending() > 0) {
            const auto bytes = printer_.Read(buffer.size());
            std::copy(bytes.begin(), bytes.end(), buffer.begin());
            return {bytes.size(), PortError::None};
        }
        if (std::chrono::steady_clock::now() >= end) return {0, PortError::TimedOut};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

PrinterConnection::PrinterConnection(sim::StatusPrinter& printer)
    : port_(printer),
      splitter_({.statusPacket = [this](std::span<const std::uint8_t> packet) { port_.Write(packet, {}); },
                 .command =
                     [this](std::span<const std::uint8_t> bytes) {
                         // Runs inside splitter_.Feed, which Write calls with mutex_ held, so
                         // commands_ needs no lock of its own here.
                         commands_.insert(commands_.end(), bytes.begin(), bytes.end());
                     }}) {}

void PrinterConnection::HoldOpens(bool on) {
    {
        std::lock_guard lock(holdMutex_);
        holdOpens_ = on;
    }
    holdEnded_.notify_all();
}

PortError PrinterConnection::Open(std::string* error) {
    {
        std::unique_lock lock(holdMutex_);
        openWaiting_ = holdOpens_;
        // Blocks the opening thread until HoldOpens(false), with openWaiting_ showing that it is
        // held. reachable_ is read only afterwards, so a change made during the hold decides the
        // outcome.
        holdEnded_.wait(lock, [this] { return !holdOpens_; });
        openWaiting_ = false;
    }
    if (!reachable_) {
        if (error != nullptr) *error = "the printer is not there";
        return PortError::Gone;
    }
    ++opens_;
    open_ = true;
    return PortError::None;
}

PortResult PrinterConnection::Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) {
    if (!open_) return {0, PortError::Gone};
    // Refuses before the splitter sees anything, so a failed write leaves both BytesTaken() and
    // Commands() unchanged.
    if (writeError_ != PortError::None) return {0, writeError_};
    std::lock_guard lock(mutex_);
    splitter_.Feed(bytes);
    return {bytes.size(), PortError::None};
}

PortResult PrinterConnection::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) {
    if (!open_) {
        // A closed connection reads as a timeout, whereas Write reports Gone. The short sleep
        // keeps a reader that polls it from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {0, PortError::TimedOut};
    }
    return port_.Read(buffer, deadline);
}

std::uint64_t PrinterConnection::BytesTaken() const {
    std::lock_guard lock(mutex_);
    return splitter_.Offset();
}

std::vector<std::uint8_t> PrinterConnection::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void RecordingPresenter::Log(const char* what, StatusPopupRecord& r, const std::function<void()>& act) {
    // The action runs before the lock is taken, so it may itself call Events(). The record's
    // number is read afterwards, so the entry shows what the action left there: "show" with
    // dialogId 12 gives "show 12".
    act();
    std::lock_guard lock(mutex_);
    events_.push_back(std::string(what) + " " + std::to_string(r.dialogId));
}

std::vector<std::string> RecordingPresenter::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

SessionOptions TestOptions(Clock& clock, DialogPresenter* presenter,
                           std::chrono::milliseconds realWaitSlice) {
    SessionOptions options;
    options.clock = &clock;
    options.presenter = presenter;
    options.realWaitSlice = realWaitSlice;
    return options;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last check, so a change during the final sleep still counts and a zero limit tests the
    // condition once. The condition may run many times and must be repeatable.
    return condition();
}

PrinterPortServer::PrinterPortServer(sim::StatusPrinter& printer, std::string port, std::string printerName)
    : port_(std::move(port)),
      printerName_(std::move(printerName)),
      connection_(std::make_unique<PrinterConnection>(printer)) {}

PrinterPortServer::~PrinterPortServer() = default;

// Opens the port before serving it, so the server gets a monitor that already knows the port. The
// connect callback gives connection_ away, so an object can be started only once.
bool PrinterPortServer::Start(std::string* error) {
    LanguageMonitor::Options options;
    options.connect = [this](std::string_view) -> std::unique_ptr<PortConnection> {
        return std::move(connection_);
    };
    monitor_ = std::make_unique<LanguageMonitor>(std::move(options));
    if (!monitor_->OpenPortEx(port_, printerName_, error)) return false;
    server_ = std::make_unique<PipeServer>(*monitor_, port_);
    return server_->Start(error);
}

}  // namespace brisquel::monitor::testing

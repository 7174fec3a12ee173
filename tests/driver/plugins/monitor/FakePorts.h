#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "driver/plugins/monitor/BidiSession.h"
#include "driver/plugins/monitor/DialogPresenter.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "driver/plugins/monitor/PortConnection.h"
#include "driver/plugins/monitor/PortIo.h"
#include "sim/printer/socket/HostStreamSplitter.h"
#include "sim/printer/status/StatusPrinter.h"

namespace brisquel::monitor::testing {

// A port whose reads follow a script: each step is what one read returns (at most 16 bytes)
// or an error. An exhausted script times out. Writes are recorded; `onWrite` may add steps
// (a canned reply). Thread-safe.
class ScriptedPort final : public PortIo {
public:
    // Real time an empty read waits before it times out (0 for fuzzing).
    explicit ScriptedPort(std::chrono::milliseconds emptyReadDelay = std::chrono::milliseconds(1))
        : emptyReadDelay_(emptyReadDelay) {}

    void Add(std::vector<std::uint8_t> bytes);
    // `bytes` cut into reads of the given sizes (cycled), each at most 16.
    void AddChunked(std::span<const std::uint8_t> bytes, std::span<const std::size_t> sizes);
    void AddError(PortError error);
    bool Exhausted() const;
    void SetWriteError(PortError error);
    void SetOnWrite(std::function<void(std::span<const std::uint8_t>)> onWrite);
    std::vector<std::vector<std::uint8_t>> Writes() const;

    PortResult Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds deadline) override;
    PortResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) override;

private:
    struct Step {
        std::vector<std::uint8_t> bytes;
        PortError error = PortError::None;
    };
    std::chrono::milliseconds emptyReadDelay_;
    mutable std::mutex mutex_;
    std::deque<Step> steps_;
    std::vector<std::vector<std::uint8_t>> writes_;
    PortError writeError_ = PortError::None;
    std::function<void(std::span<const std::uint8_t>)> onWrite_;
};

// A port with the virtual printer's status side behind it.
class PrinterPort final : public PortIo {
public:
    explicit PrinterPort(sim::StatusPrinter& printer) : printer_(printer) {}

    PortResult Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds deadline) override;
    PortResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) override;

private:
    sim::StatusPrinter& printer_;
};

// A port opened per document with the virtual printer behind it: status packets go to the
// printer, the command stream is kept (bytes outside any command are dropped, as the printer
// drops them). Opening fails while the printer is unreachable; writes
// fail with `writeError` while it is set.
class PrinterConnection final : public PortConnection {
public:
    explicit PrinterConnection(sim::StatusPrinter& printer);

    void SetReachable(bool on) { reachable_ = on; }
    void SetWriteError(PortError error) { writeError_ = error; }
    // While held, an open waits (a printer that takes its time to come up) until released.
    void HoldOpens(bool on);
    // Whether an open is waiting for the hold to end.
    bool OpenWaiting() const { return openWaiting_; }
    int Opens() const { return opens_; }
    bool IsOpen() const { return open_; }
    std::vector<std::uint8_t> Commands() const;
    // Every byte written while open, status packets and bytes outside any command included.
    std::uint64_t BytesTaken() const;

    PortError Open(std::string* error) override;
    void Close() override { open_ = false; }
    PortResult Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds deadline) override;
    PortResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) override;

private:
    PrinterPort port_;
    std::atomic<bool> reachable_{true};
    std::atomic<bool> open_{false};
    std::atomic<int> opens_{0};
    std::mutex holdMutex_;
    std::condition_variable holdEnded_;
    bool holdOpens_ = false;
    std::atomic<bool> openWaiting_{false};
    std::atomic<PortError> writeError_{PortError::None};
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> commands_;
    sim::HostStreamSplitter splitter_;
};

// Keeps the record's states as the silent presenter does and logs every call as
// "show 255" / "close 255".
class RecordingPresenter final : public DialogPresenter {
public:
    void ShowPaperOutDlg(StatusPopupRecord& r) override {
        Log("show", r, [&] { inner_.ShowPaperOutDlg(r); });
    }
    void ShowPaperOut2Dlg(StatusPopupRecord& r) override {
        Log("show", r, [&] { inner_.ShowPaperOut2Dlg(r); });
    }
    void ShowCancelPrintDlg(StatusPopupRecord& r) override {
        Log("show", r, [&] { inner_.ShowCancelPrintDlg(r); });
    }
    void ShowPaperJamDlg(StatusPopupRecord& r) override {
        Log("show", r, [&] { inner_.ShowPaperJamDlg(r); });
    }
    void ShowPrintingFailureDlg(StatusPopupRecord& r) override {
        Log("show", r, [&] { inner_.ShowPrintingFailureDlg(r); });
    }
    void CloseDialog(StatusPopupRecord& r) override {
        Log("close", r, [] {});
    }

    std::vector<std::string> Events() const;

private:
    void Log(const char* what, StatusPopupRecord& r, const std::function<void()>& act);

    SilentDialogPresenter inner_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// The real time each step of a monitor's wait on a manual clock gives the other threads (the
// virtual printer's reader among them): a reply must arrive within its wait on the monitor's
// clock however busy the machine is, and a wait that runs out still costs little.
inline constexpr std::chrono::milliseconds kRealWaitSlice{25};

// A session on `clock` whose waits give other threads kRealWaitSlice of real time per step.
SessionOptions TestOptions(Clock& clock, DialogPresenter* presenter = nullptr,
                           std::chrono::milliseconds realWaitSlice = kRealWaitSlice);

// Polls `condition` in real time for up to `limit`.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

// The language monitor on the system clock with the virtual printer as its one port, and the
// port's pipe server started: what the printer's windows and the filter talk to.
class PrinterPortServer {
public:
    PrinterPortServer(sim::StatusPrinter& printer, std::string port, std::string printerName);
    ~PrinterPortServer();
    PrinterPortServer(const PrinterPortServer&) = delete;
    PrinterPortServer& operator=(const PrinterPortServer&) = delete;

    // Opens the port and starts its pipe server; false with the reason otherwise.
    bool Start(std::string* error);

private:
    std::string port_, printerName_;
    std::unique_ptr<PortConnection> connection_;
    std::unique_ptr<LanguageMonitor> monitor_;
    std::unique_ptr<PipeServer> server_;
};

}  // namespace brisquel::monitor::testing

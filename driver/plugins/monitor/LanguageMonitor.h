#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/plugins/monitor/MonitorPort.h"

namespace brisquel::monitor {

// The language monitor's entries, one set for every port it has opened. A port is named by
// its device URI ("qovas:/dev/usb/lp0"); names compare without regard to ASCII case. The
// entries of one job come in order (StartDocPort, WritePort many times, EndDocPort), one job
// at a time per port; entries for different ports, and the ports' own threads, run at once.
// An entry for a port that is not open fails and touches nothing.
class LanguageMonitor {
public:
    // The document name of the pipe server's transactions: its start never asks the user.
    static constexpr std::string_view kTransactionDocument = "Torvane Bi-directional Communications";
    static constexpr std::size_t kWritePieceBytes = 4096;
    static constexpr int kWritePasses = 4;

    struct Options {
        Clock* clock = nullptr;  // nullptr: the system clock
        std::chrono::milliseconds realWaitSlice{0};
        DialogPresenter* presenter = nullptr;  // nullptr: nobody sees the dialogs
        // Makes the connection of a port name; empty: PortDevice::ForPortName.
        std::function<std::unique_ptr<PortConnection>(std::string_view portName)> connect;
        // The printer deleted (cancelled) a port's job.
        std::function<void(const std::string& portName, std::uint32_t jobId)> jobDeleted;
    };

    explicit LanguageMonitor(Options options);
    ~LanguageMonitor();
    LanguageMonitor(const LanguageMonitor&) = delete;
    LanguageMonitor& operator=(const LanguageMonitor&) = delete;

    // Opens the port (a port open already stays as it is and succeeds), starts its reader and
    // returns once the reader runs. False, with the reason, for a name that names no port.
    bool OpenPortEx(std::string_view portName, std::string_view printerName, std::string* error = nullptr);
    // Ends the port's session, stops its reader and forgets it.
    bool ClosePort(std::string_view portName);
    // Closes every port.
    void CloseAll();

    // Waits until the port is free (1000-ms steps), then opens the job on it. False, with the
    // reason, when the port is not open, is being closed, or the printer cannot be reached;
    // `cancelled` tells whether the user chose to cancel printing then.
    bool StartDocPort(std::string_view portName, std::string_view printerName, std::uint32_t jobId,
                      std::string_view documentName, std::string* error = nullptr, bool* cancelled = nullptr);
    // Writes job data: at most four passes of at most 4096 bytes. Success with `written` short
    // of the buffer's size means the caller offers the rest again.
    bool WritePort(std::string_view portName, std::span<const std::uint8_t> bytes, std::size_t* written);
    // Whether the stream of the job on the port ended whole so far: some data went, its last
    // command was the print's end command, and the printer did not stop the job.
    bool StreamEndedWhole(std::string_view portName);
    // Makes sure the printer got a whole job, ends the job's status session and frees the port.
    // A job whose stream stopped short of the print's end command is ended at the printer:
    // the command it stopped in is completed and the print's end sent, so that the printer
    // closes it as a job of its own and the next job's data is never read as a part of it.
    // `written`: called once the last byte of the document's own (its data and that flush) is
    // written, before the end waits for the printer's word that it has finished.
    bool EndDocPort(std::string_view portName, const std::function<void()>& written = {});

    std::shared_ptr<MonitorPort> Find(std::string_view portName) const;
    std::vector<std::string> PortNames() const;

    // Opening a job on the port: StartDocPort's work once the port is claimed; `noStartPackets`
    // (pipe transactions and file prints) leaves out the wake and status-reporting packets.
    bool OpenJobOnPort(MonitorPort& port, std::string_view printerName, std::uint32_t jobId,
                       std::string_view documentName, bool noStartPackets, std::string* error = nullptr,
                       bool* cancelled = nullptr);

private:
    Options options_;
    mutable std::mutex listLock_;
    std::vector<std::shared_ptr<MonitorPort>> ports_;  // newest first
};

}  // namespace brisquel::monitor

#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/printer/socket/HostStreamSplitter.h"
#include "sim/printer/status/StatusPrinter.h"

namespace brisquel::sim {

// The virtual printer behind an AF_UNIX stream socket, as a printer port sees it: one host
// connection at a time; the host's bytes are split into status packets, which go to the
// StatusPrinter, and the command stream, which is kept; what the StatusPrinter sends goes
// back over the connection. When the StatusPrinter is disconnected the connection is closed.
class SocketPrinter {
public:
    explicit SocketPrinter(StatusPrinter& printer) : printer_(printer) {}
    ~SocketPrinter();
    SocketPrinter(const SocketPrinter&) = delete;
    SocketPrinter& operator=(const SocketPrinter&) = delete;

    // Binds `path` and starts serving; false with the reason when it cannot.
    bool Start(const std::filesystem::path& path, std::string* error = nullptr);
    void Stop();

    // The command stream received so far (every connection's, in order).
    std::vector<std::uint8_t> Commands() const;
    std::size_t CommandBytes() const;
    void ClearCommands();
    // Host connections accepted so far.
    int Connections() const { return connections_; }

private:
    void Serve();
    void ServeClient(int client);

    StatusPrinter& printer_;
    std::filesystem::path path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> commands_;
};

}  // namespace brisquel::sim

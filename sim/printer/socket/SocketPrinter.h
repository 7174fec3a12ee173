#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "sim/printer/socket/HostStreamSplitter.h"
#include "sim/printer/status/StatusPrinter.h"

namespace brisquel::sim {

// The virtual printer's port: an AF_UNIX stream socket that a host opens as it opens a USB
// printer node. What the host writes is split into status packets, which go to the
// StatusPrinter, and the command stream, which goes to the handlers; what the StatusPrinter
// sends goes back to the host. The command stream is one over every connection. One host at a time; the next
// one waits until the first one has closed. When the StatusPrinter is told to disconnect, the host's
// connection is closed.
//
// Start() serves on a thread of its own; Stop() (or destruction) ends it. The handlers run
// on that thread.
class SocketPrinter {
public:
    using Handlers = HostStreamSplitter::Handlers;  // statusPacket is ignored: the StatusPrinter takes them

    SocketPrinter(StatusPrinter& status, Handlers handlers);
    ~SocketPrinter();
    SocketPrinter(const SocketPrinter&) = delete;
    SocketPrinter& operator=(const SocketPrinter&) = delete;

    // Binds the socket at `path` (an old socket file there is replaced); false with the
    // reason in `error`.
    bool Listen(const std::filesystem::path& path, std::string* error = nullptr);
    const std::filesystem::path& Path() const { return path_; }

    void Start();
    void Stop();
    // Held, the port neither reads nor sends nor takes a new host, as behind a hung USB hub:
    // what the host writes meanwhile waits in the socket, what the printer sends waits in
    // the StatusPrinter, and both go on when the hold ends.
    void Hold(bool on) { held_ = on; }

    // Bytes of the command stream received so far, over every connection.
    std::uint64_t CommandBytes() const { return commandBytes_; }
    // Connections accepted so far.
    std::uint64_t Connections() const { return connections_; }

private:
    void Serve();
    void ServeClient(int client);
    bool SendPending(int client);

    StatusPrinter& status_;
    Handlers handlers_;
    std::optional<HostStreamSplitter> splitter_;  // over every connection
    std::filesystem::path path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> held_{false};
    std::atomic<std::uint64_t> commandBytes_{0};
    std::atomic<std::uint64_t> connections_{0};
    std::thread thread_;
};

}  // namespace brisquel::sim

#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "driver/plugins/monitor/PortConnection.h"
#include "platform/ipc/UniqueFd.h"

namespace brisquel::monitor {

// The printer behind a monitor port: a USB or parallel printer node, or an AF_UNIX stream
// socket (the virtual printer). It is opened for each document and closed at its end, so a
// printer that was unplugged and plugged in again (a new lp node) is found at the next job.
//
// Errors: ENOSPC from a printer node is the printer's "out of paper"; ENODEV, ENOENT, ENXIO,
// a refused connection or a closed socket are "gone". Reads, writes, Open and Close may run
// on different threads.
class PortDevice final : public PortConnection {
public:
    // Gives the node or socket to open, or nullopt with the reason (the device is not there).
    using Resolver = std::function<std::optional<std::string>(std::string* error)>;

    explicit PortDevice(Resolver resolver) : resolver_(std::move(resolver)) {}
    ~PortDevice() override;

    // The port name's device: a path as it stands, a USB serial looked up in the device tree
    // (OpenDeviceTree) at every open. nullptr for a name that is not a monitor port's.
    static std::unique_ptr<PortDevice> ForPortName(std::string_view portName);

    PortError Open(std::string* error = nullptr) override;
    void Close() override;
    bool IsOpen() const;

    PortResult Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds deadline) override;
    PortResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) override;

private:
    std::shared_ptr<ipc::UniqueFd> Current(bool* socket) const;

    Resolver resolver_;
    mutable std::mutex mutex_;
    std::shared_ptr<ipc::UniqueFd> fd_;
    bool socket_ = false;
};

}  // namespace brisquel::monitor

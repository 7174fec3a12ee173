// Requests as the port's pipe server takes them off its socket, dispatched against a port with
// the virtual printer behind it: whatever the bytes, the server must stay inside the message,
// answer only what parsed, and leave the port unclaimed once the request is done.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/ManualClock.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/driver/plugins/monitor/FakePorts.h"

using namespace brisquel;
using namespace brisquel::monitor;

namespace {

constexpr const char* kPort = "qovas:/fuzz/printer";

struct World {
    ManualClock clock;
    sim::StatusPrinter printer;
    std::unique_ptr<LanguageMonitor> monitor;
    std::unique_ptr<PipeServer> server;

    World() {
        LanguageMonitor::Options options;
        options.clock = &clock;
        options.realWaitSlice = std::chrono::milliseconds(1);
        options.connect = [this](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::make_unique<testing::PrinterConnection>(printer);
        };
        monitor = std::make_unique<LanguageMonitor>(std::move(options));
        monitor->OpenPortEx(kPort, "Fuzz Printer");
        // No job ever starts here: a job's transaction waits for its start only briefly.
        PipeServer::Options serverOptions;
        serverOptions.jobStartWait = std::chrono::milliseconds(1);
        server = std::make_unique<PipeServer>(*monitor, kPort, std::move(serverOptions));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (size == 0) return 0;
    // The first byte picks the peer: root, or another user (raw writes refused).
    const uid_t uid = (data[0] & 1) ? 0 : 4321;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto reply = world.server->Dispatch(bytes, {}, ipc::PeerCredentials{1, uid, uid});
    if (reply && !driver::ParsePipeRequest(bytes)) __builtin_trap();
    if (reply && reply->data.size() > driver::kMaxPipeMessageBytes - 4) __builtin_trap();
    if (world.monitor->Find(kPort)->Claimed()) {
        // Only the reader may still hold the port, for the read it is in.
        world.monitor->Find(kPort)->Session().Reader().SetActive(false);
    }
    return 0;
}

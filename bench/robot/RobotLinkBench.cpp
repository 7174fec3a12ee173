// Throughput of the robot link over a pseudo-terminal: status polls per second and firmware
// bytes per second. A pty has no baud rate, so these measure the software path; the real
// line limits are about 240 polls/s at 9600 baud (3 bytes out, 3 back, 10 bits a byte) and
// about 11.5 KB/s at 115200 baud for the firmware transfer.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>

#include "devicectl/exports/RobotWorkerFrame.h"
#include "devicectl/robot/CHandler.h"
#include "platform/serial/CSerialPort.h"
#include "sim/robot/PtyRobotServer.h"
#include "sim/robot/RobotController.h"
#include "tools/mkrobotimage/MemoryFirmwareImages.h"
#include "tools/mkrobotimage/RobotImageWriter.h"

namespace {

using namespace rondelinectrl;

using MemoryImages = brisquel::tools::MemoryFirmwareImages;

struct PtyUnit {
    brisquel::sim::RobotController robot{brisquel::SystemClock()};
    brisquel::sim::PtyRobotServer server{robot};
    MemoryImages images;
    std::recursive_mutex lock;
    RobotWorkerFrame frame{lock, 0};
    std::unique_ptr<CHandler> handler;

    explicit PtyUnit(std::size_t programBytes = 0) {
        if (!server.Open()) return;
        server.Start();
        if (programBytes) {
            images.images[16000] = brisquel::tools::WriteRobotImage(
                {{".text", 0x400, brisquel::tools::SyntheticCode(programBytes, 1)}});
            images.images[16001] = brisquel::tools::WriteRobotImage(
                {{".util", 0xF780, brisquel::tools::SyntheticCode(1920, 2)}});
        }
        HandlerServices services;
        services.trace = [](std::string_view) {};
        services.log = [](std::string_view) {};
        services.images = &images;
        handler = std::make_unique<CHandler>(frame, std::make_unique<brisquel::serial::CSerialPort>(),
                                             std::move(services));
        handler->InitHandler(0);
        handler->SetDevicePath(server.SlavePath());
        std::uint32_t version = 0;
        handler->ConnectRondeline(&version);
    }
};

void BM_StatusPollOverPty(benchmark::State& state) {
    PtyUnit unit;
    if (!unit.handler) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(unit.handler->GetStatus(false, true, 30));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusPollOverPty)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FirmwareUpdateOverPty(benchmark::State& state) {
    const auto programBytes = static_cast<std::size_t>(state.range(0));
    PtyUnit unit(programBytes);
    if (!unit.handler) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        if (const auto result = unit.handler->UpdateFirmware(); result != 0) {
            const std::string why =
                "update failed: " + std::to_string(result) + " " + unit.handler->GetLastErrorText();
            state.SkipWithError(why.c_str());
            break;
        }
    }
    // Program bytes written and read back, plus the utility sent and read back.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(2 * programBytes + 2 * 1920));
}
BENCHMARK(BM_FirmwareUpdateOverPty)
    ->Arg(16 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

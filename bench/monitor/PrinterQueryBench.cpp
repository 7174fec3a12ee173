// One question to the printer as the printer's windows ask it: through the monitor's port
// server to the virtual printer, which answers at once, and back; also with the printer holding
// a job. The time is the path's own
// (the pipe exchange, the monitor's session and its reply wake-up); the printer adds nothing.
#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <string>

#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/StatusPackets.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/driver/plugins/monitor/FakePorts.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace brisquel;

constexpr const char* kPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kPrinter = "disc1";

void BM_PrinterQuery(benchmark::State& state) {
    test::TempRoot root;
    sim::StatusPrinter printer;
    // A printer that holds a job (waiting for a disc) answers "still active" about it until
    // it prints; its status it answers as at once as ever.
    const bool holding = state.range(1) != 0;
    if (holding) printer.SetJobActiveAnswers(std::numeric_limits<int>::max());
    monitor::testing::PrinterPortServer server(printer, kPort, kPrinter);
    std::string error;
    if (!server.Start(&error)) {
        state.SkipWithError(("the port server did not start: " + error).c_str());
        return;
    }
    driver::PrinterChannel channel(kPrinter, kPort);
    const driver::BidiPacket question = state.range(0) == 0
                                            ? driver::GetAllItemsPacket()
                                            : driver::GetItemPacket(driver::items::kPrinterState);
    for (auto _ : state) {
        if (!channel.Transact(question).answered) {
            state.SkipWithError("the printer did not answer");
            return;
        }
    }
    state.SetLabel(std::string(state.range(0) == 0 ? "all items" : "printer state") +
                   (holding ? ", printer holding a job" : ""));
}

BENCHMARK(BM_PrinterQuery)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"question", "holding"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

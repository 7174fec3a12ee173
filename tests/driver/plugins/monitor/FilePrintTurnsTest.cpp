// The port served in turn, on the system clock and through the port's socket, as the daemon
// serves it: a loop of file prints at the size bound, a spooler job that waits for the port,
// and root asking the printer's state every second meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "FakePorts.h"
#include "JobStreams.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kTurnsPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kTurnsPrinter = "Disc Printer";

// One user's file prints in a loop (each at the size bound) while a spooler job waits for the
// port and root asks for the printer's state every second: the job starts before the user's
// second print, and every one of root's questions is answered with the printer's state, never
// busy. The figures (how long root waited for each answer) go to the test's output.
TEST(FilePrintTurns, AWaitingJobGoesBeforeTheNextPrintAndRootIsAnsweredThroughout) {
    test::TempRoot root;
    sim::StatusPrinter printer;
    auto owned = std::make_unique<testing::PrinterConnection>(printer);
    testing::PrinterConnection& connection = *owned;
    LanguageMonitor::Options monitorOptions;
    monitorOptions.connect = [&](std::string_view) -> std::unique_ptr<PortConnection> {
        return std::move(owned);
    };
    LanguageMonitor monitor(std::move(monitorOptions));
    ASSERT_TRUE(monitor.OpenPortEx(kTurnsPort, kTurnsPrinter));
    const Bytes file = testing::CommandStream(64 * 1024, 7, 1000);
    const auto path = root / "cln1.out";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    PipeServer::Options options;
    options.printFileBounds = PrintFileBounds{};
    options.printFileBounds->maxBytes = file.size();  // every print is at the bound
    PipeServer server(monitor, kTurnsPort, options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;

    // The order things happened in.
    std::atomic<int> step{0};
    std::atomic<bool> done{false};

    // Root asks every second until the prints are done.
    struct Asked {
        std::uint32_t result;
        SteadyClock::time_point at;
        SteadyClock::duration waited;
    };
    std::vector<Asked> asked;
    std::atomic<bool> rootAnswered{false};
    std::thread rootThread([&] {
        driver::PipeClient client(kTurnsPort);
        const driver::BidiPacket question = driver::GetItemPacket(driver::items::kPrinterState);
        while (!done) {
            const auto before = SteadyClock::now();
            std::vector<std::uint8_t> reply;
            const std::uint32_t result = client.Transact(kTurnsPrinter, question.bytes(), reply, 64);
            asked.push_back({result, before, SteadyClock::now() - before});
            rootAnswered = true;
            std::this_thread::sleep_until(before + 1s);
        }
    });
    ASSERT_TRUE(testing::Eventually([&] { return rootAnswered.load(); }, 30s));

    // The printer takes nothing until the job waits: the first print runs until then.
    connection.SetWriteError(PortError::OutOfPaper);
    // The user prints, and asks again at once whenever he is told the printer is busy.
    std::vector<int> printSteps;
    std::thread userThread([&] {
        driver::PipeClient client(kTurnsPort);
        const auto giveUp = SteadyClock::now() + 180s;
        while (printSteps.size() < 2 && SteadyClock::now() < giveUp) {
            if (client.SendFile(kTurnsPrinter, path) != driver::kPipeAccepted) {
                std::this_thread::sleep_for(100ms);
                continue;
            }
            printSteps.push_back(++step);
            testing::Eventually([&] { return !server.PrintFileRunning(); }, 120s);
        }
    });

    // The spooler's job comes while the first print runs, and waits for the port.
    EXPECT_TRUE(testing::Eventually([&] { return server.PrintFileRunning(); }, 60s));
    int jobStep = 0;
    SteadyClock::time_point jobStarted, jobEnded;
    std::thread jobThread([&] {
        if (!monitor.StartDocPort(kTurnsPort, kTurnsPrinter, 5, "label")) return;
        jobStarted = SteadyClock::now();
        jobStep = ++step;
        monitor.EndDocPort(kTurnsPort);
        jobEnded = SteadyClock::now();
    });
    EXPECT_TRUE(testing::Eventually([&] { return monitor.Find(kTurnsPort)->JobsWaiting() > 0; }, 60s));
    connection.SetWriteError(PortError::None);

    jobThread.join();
    userThread.join();
    done = true;
    rootThread.join();
    server.Stop();

    ASSERT_EQ(printSteps.size(), 2u);
    ASSERT_NE(jobStep, 0);
    EXPECT_LT(printSteps[0], jobStep);
    EXPECT_LT(jobStep, printSteps[1]);

    // The questions that met the job's own document are counted apart: there a question goes to
    // the printer beside the job's own exchanges, as it always has.
    const auto metTheJob = [&](const Asked& a) { return a.at <= jobEnded && a.at + a.waited >= jobStarted; };
    std::vector<Asked> prints;
    std::copy_if(asked.begin(), asked.end(), std::back_inserter(prints),
                 [&](const Asked& a) { return !metTheJob(a); });
    ASSERT_FALSE(prints.empty());
    std::sort(prints.begin(), prints.end(),
              [](const Asked& a, const Asked& b) { return a.waited < b.waited; });
    const auto ms = [](SteadyClock::duration d) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf(
        "root asked %zu times, %zu of them beside the prints: waited %lld ms at most, %lld ms at the "
        "median\n",
        asked.size(), prints.size(), ms(prints.back().waited), ms(prints[prints.size() / 2].waited));
    for (const Asked& a : asked) {
        if (metTheJob(a))
            std::printf("  beside the job's document: result %u after %lld ms\n", a.result, ms(a.waited));
    }
    for (const Asked& a : prints) {
        EXPECT_EQ(a.result, driver::kPipeReplyData) << "after " << ms(a.waited) << " ms";
        // Well before a port request's own deadline.
        EXPECT_LT(a.waited, PipeServer::kPortRequestDeadline / 2);
    }
}

}  // namespace
}  // namespace brisquel::monitor

#pragma once

// The printer side of the maintenance tests: the language monitor serving one port's socket
// in process, the virtual printer's status side behind the port, and maintenance files that
// the printer recognises when they arrive.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/Clock.h"
#include "driver/plugins/common/BidiItem.h"
#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/common/MaintenanceFiles.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/NotifierRelay.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/driver/plugins/monitor/FakePorts.h"

namespace maintenancetest {

namespace driver = brisquel::driver;

// Each test file is one status packet that sets a marker item, so that the printer's item
// table shows which file came.
inline constexpr std::uint16_t kMarkerKey = 0x0F00;
inline constexpr std::uint32_t kCleaningMarker = 0x0C00;
inline constexpr std::uint32_t kAlignmentMarker = 0x0A00;

// Classes share files ("cln4.out" serves two): the marker goes by the file's number.
inline std::uint32_t FileMarker(driver::MaintenanceAction action, std::uint32_t cartridgeClass) {
    const std::string name = driver::MaintenanceFileName(action, cartridgeClass);
    const auto number = static_cast<std::uint32_t>(name[name.size() - 5] - '0');
    return (action == driver::MaintenanceAction::NozzleCheck ? kCleaningMarker : kAlignmentMarker) + number;
}

inline driver::BidiPacket MarkerPacket(std::uint32_t value) {
    const driver::BidiItem item = driver::BidiItem::Number(kMarkerKey, 2, value);
    return driver::SetItemsPacket(std::span<const driver::BidiItem>(&item, 1));
}

// The nozzle-check and alignment files of every class in the driver data folder below
// `installedData` (the folder that stands for share/brisquel).
inline void WriteMaintenanceFiles(const std::filesystem::path& installedData) {
    const auto folder = installedData / "driver" / "3";
    std::filesystem::create_directories(folder);
    for (std::uint32_t c = 0; c < 5; ++c) {
        for (auto action : {driver::MaintenanceAction::NozzleCheck, driver::MaintenanceAction::Alignment}) {
            const driver::BidiPacket packet = MarkerPacket(FileMarker(action, c));
            const auto bytes = packet.bytes();
            std::ofstream(folder / driver::MaintenanceFileName(action, c), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }
}

// The monitor on `clock` with the virtual printer behind the port, and a notifier relay.
class MonitoredPrinter {
public:
    // `realWaitSlice`: real time for the port reader between the monitor's polls, generous
    // for a loaded machine; a printer that never answers needs none.
    void Start(const std::string& port, const std::string& printerName, brisquel::Clock& clock,
               std::chrono::milliseconds realWaitSlice = brisquel::monitor::testing::kRealWaitSlice) {
        std::string error;
        ASSERT_TRUE(relay.Start(&error)) << error;
        brisquel::monitor::LanguageMonitor::Options options;
        options.clock = &clock;
        options.realWaitSlice = realWaitSlice;
        options.connect = [this](std::string_view) -> std::unique_ptr<brisquel::monitor::PortConnection> {
            return std::move(connection_);
        };
        monitor = std::make_unique<brisquel::monitor::LanguageMonitor>(std::move(options));
        ASSERT_TRUE(monitor->OpenPortEx(port, printerName, &error)) << error;
        brisquel::monitor::PipeServer::Options pipeOptions;
        pipeOptions.relay = &relay;
        pipeOptions.claim = &claim;
        server = std::make_unique<brisquel::monitor::PipeServer>(*monitor, port, std::move(pipeOptions));
        ASSERT_TRUE(server->Start(&error)) << error;
    }
    ~MonitoredPrinter() {
        server.reset();
        monitor.reset();
        relay.Stop();
    }

    // Waits (in real time) until the file with this marker reached the printer.
    bool Arrived(std::uint32_t marker) {
        return brisquel::monitor::testing::Eventually(
            [&] { return printer.ItemValue(kMarkerKey) == marker; });
    }
    // The monitor prints a file on a thread of its own; the printer is busy until it ends.
    bool PrintEnded() {
        return brisquel::monitor::testing::Eventually([&] { return !server->PrintFileRunning(); });
    }

    brisquel::sim::StatusPrinter printer;
    brisquel::monitor::NotifierRelay relay;
    // The port's claim, taken by a test as a run takes it.
    brisquel::monitor::PortClaim claim;
    std::unique_ptr<brisquel::monitor::LanguageMonitor> monitor;
    std::unique_ptr<brisquel::monitor::PipeServer> server;

private:
    std::unique_ptr<brisquel::monitor::PortConnection> connection_ =
        std::make_unique<brisquel::monitor::testing::PrinterConnection>(printer);
};

}  // namespace maintenancetest

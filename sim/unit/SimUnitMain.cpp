// sim-unit: a whole unit in one process (robot on a pseudo-terminal, printer behind a socket,
// burners as pseudo-drives with trays) that the device library finds through the description
// file it writes. Prints the paths it serves, one "name=value" line each, then serves until
// SIGINT or SIGTERM. With --request it sends one request to a running unit instead and
// prints the reply.
//
//   sim-unit --folder DIR [--burners 1-4] [--action-ms N] [--busy answer|silent] [--left N] [--right N]
//   sim-unit --folder DIR --unit 1-4 --unit 1-4 ... [--action-ms N] [--busy answer|silent] [--left N]
//            [--right N]
//   sim-unit --folder DIR --request "load left 10"
//
// With --unit (once per unit, giving its burners; up to five units) every unit lives in
// DIR/unit-N with its own control socket (--request with --folder DIR/unit-N), all of them in
// the one description file DIR/devices.ini; --left and --right load each unit's baskets.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "common/ToolUsage.h"
#include "sim/unit/ControlServer.h"
#include "sim/unit/UnitSet.h"
#include "sim/unit/VirtualUnit.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

bool Number(const char* text, unsigned long low, unsigned long high, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "sim-unit: %s\n", error.c_str());
    return 1;
}

constexpr brisquel::ToolUsage kUsage(
    "sim-unit",
    "usage: sim-unit --folder DIR [--burners 1-4] [--action-ms N] [--busy answer|silent] "
    "[--left N] [--right N]\n"
    "       sim-unit --folder DIR --unit 1-4 [--unit 1-4 ...] [--action-ms N] "
    "[--busy answer|silent] [--left N] [--right N]\n"
    "       sim-unit --folder DIR --request TEXT\n");

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    using brisquel::sim::UnitSet;
    using brisquel::sim::VirtualUnit;
    VirtualUnit::Options options;
    std::string request;
    bool haveRequest = false;
    unsigned long left = 0, right = 0;
    std::vector<int> unitBurners;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return kUsage.Refuse();
        const char* value = argv[++i];
        unsigned long number = 0;
        if (option == "--folder")
            options.folder = std::filesystem::absolute(value);
        else if (option == "--request") {
            request = value;
            haveRequest = true;
        } else if (option == "--burners" && Number(value, 1, 4, number))
            options.burners = static_cast<int>(number);
        else if (option == "--unit" && Number(value, 1, 4, number) &&
                 unitBurners.size() < static_cast<std::size_t>(brisquel::sim::kMaxUnits))
            unitBurners.push_back(static_cast<int>(number));
        else if (option == "--action-ms" && Number(value, 0, 600000, number))
            options.actionMs = static_cast<std::uint32_t>(number);
        else if (option == "--busy" && brisquel::sim::BusyMannerFromName(value))
            options.busy = *brisquel::sim::BusyMannerFromName(value);
        else if (option == "--left" && Number(value, 0, 1000, number))
            left = number;
        else if (option == "--right" && Number(value, 0, 1000, number))
            right = number;
        else
            return kUsage.Refuse();
    }
    if (options.folder.empty()) return kUsage.Refuse();

    if (haveRequest) {
        std::string error;
        const auto reply =
            brisquel::sim::ControlServer::Send(options.folder / "control.sock", request, &error);
        if (!reply) {
            std::fprintf(stderr, "sim-unit: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", reply->c_str());
        return reply->starts_with("{\"ok\":true") ? 0 : 1;
    }

    std::error_code failure;
    options.resetProgram = std::filesystem::read_symlink("/proc/self/exe", failure);
    const bool several = !unitBurners.empty();
    std::unique_ptr<VirtualUnit> single;
    std::unique_ptr<UnitSet> set;
    std::vector<VirtualUnit*> units;
    std::string error;
    if (several) {
        set = std::make_unique<UnitSet>(UnitSet::Options{.folder = options.folder,
                                                         .burners = unitBurners,
                                                         .actionMs = options.actionMs,
                                                         .busy = options.busy,
                                                         .resetProgram = options.resetProgram},
                                        brisquel::SystemClock());
        for (std::size_t i = 0; i < set->Size(); ++i) units.push_back(&set->Unit(i));
        if (!set->Start(&error)) return Fail(error);
    } else {
        single = std::make_unique<VirtualUnit>(options, brisquel::SystemClock());
        units.push_back(single.get());
        if (!single->Start(true, &error)) return Fail(error);
    }
    std::vector<std::unique_ptr<brisquel::sim::ControlServer>> controls;
    for (VirtualUnit* unit : units) {
        if ((left && !unit->LoadBlanks(VirtualUnit::Place::LeftBasket, static_cast<int>(left), &error)) ||
            (right && !unit->LoadBlanks(VirtualUnit::Place::RightBasket, static_cast<int>(right), &error)))
            return Fail(error);
        auto control = std::make_unique<brisquel::sim::ControlServer>(
            [unit](std::string_view line) { return unit->Request(line); });
        if (!control->Listen(unit->ControlSocketPath(), &error)) return Fail(error);
        control->Start();
        controls.push_back(std::move(control));
    }

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::printf("description=%s\n", (several ? set->DescriptionPath() : single->DescriptionPath()).c_str());
    for (std::size_t u = 0; u < units.size(); ++u) {
        const VirtualUnit& unit = *units[u];
        if (several) {
            std::printf("unit=%zu\n", u + 1);
            std::printf("serial=%s\n", brisquel::sim::VirtualPrinterSerial(static_cast<int>(u) + 1).c_str());
        }
        std::printf("robot=%s\n", unit.RobotPort().c_str());
        std::printf("printer=%s\n", unit.PrinterSocketPath().c_str());
        const int burners = several ? unitBurners[u] : options.burners;
        for (int i = 0; i < burners; ++i) std::printf("burner=%s\n", unit.BurnerFolder(i).c_str());
        std::printf("control=%s\n", unit.ControlSocketPath().c_str());
    }
    std::fflush(stdout);
    while (!g_stop) {
        for (VirtualUnit* unit : units) unit->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& control : controls) control->Stop();
    if (set) set->Stop();
    if (single) single->Stop();
    return 0;
}

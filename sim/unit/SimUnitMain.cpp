// sim-unit: a whole unit in one process (robot on a pseudo-terminal, printer behind a socket,
// burners as pseudo-drives with trays) that the device library finds through the description
// file it writes. Prints the paths it serves, one "name=value" line each, then serves until
// SIGINT or SIGTERM. With --request it sends one request to a running unit instead and
// prints the reply.
//
//   sim-unit --folder DIR [--burners 1-4] [--action-ms N] [--left N] [--right N]
//   sim-unit --folder DIR --request "load left 10"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/Clock.h"
#include "sim/unit/ControlServer.h"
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

int Usage() {
    std::fprintf(stderr,
                 "usage: sim-unit --folder DIR [--burners 1-4] [--action-ms N] [--left N] [--right N]\n"
                 "       sim-unit --folder DIR --request TEXT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using brisquel::sim::VirtualUnit;
    VirtualUnit::Options options;
    std::string request;
    bool haveRequest = false;
    unsigned long left = 0, right = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        unsigned long number = 0;
        if (option == "--folder")
            options.folder = std::filesystem::absolute(value);
        else if (option == "--request") {
            request = value;
            haveRequest = true;
        } else if (option == "--burners" && Number(value, 1, 4, number))
            options.burners = static_cast<int>(number);
        else if (option == "--action-ms" && Number(value, 0, 600000, number))
            options.actionMs = static_cast<std::uint32_t>(number);
        else if (option == "--left" && Number(value, 0, 1000, number))
            left = number;
        else if (option == "--right" && Number(value, 0, 1000, number))
            right = number;
        else
            return Usage();
    }
    if (options.folder.empty()) return Usage();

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
    VirtualUnit unit(options, brisquel::SystemClock());
    std::string error;
    if (!unit.Start(true, &error) ||
        (left && !unit.LoadBlanks(VirtualUnit::Place::LeftBasket, static_cast<int>(left), &error)) ||
        (right && !unit.LoadBlanks(VirtualUnit::Place::RightBasket, static_cast<int>(right), &error))) {
        std::fprintf(stderr, "sim-unit: %s\n", error.c_str());
        return 1;
    }
    brisquel::sim::ControlServer control([&unit](std::string_view line) { return unit.Request(line); });
    if (!control.Listen(unit.ControlSocketPath(), &error)) {
        std::fprintf(stderr, "sim-unit: %s\n", error.c_str());
        return 1;
    }
    control.Start();

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::printf("description=%s\n", unit.DescriptionPath().c_str());
    std::printf("robot=%s\n", unit.RobotPort().c_str());
    std::printf("printer=%s\n", unit.PrinterSocketPath().c_str());
    for (int i = 0; i < options.burners; ++i) std::printf("burner=%s\n", unit.BurnerFolder(i).c_str());
    std::printf("control=%s\n", unit.ControlSocketPath().c_str());
    std::fflush(stdout);
    while (!g_stop) {
        unit.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    control.Stop();
    unit.Stop();
    return 0;
}

// sim-robot: a robot controller in software on a pseudo-terminal. Prints the path of the
// port to open (one line), then serves until SIGINT or SIGTERM.
//
//   sim-robot [--action-ms N] [--busy answer|silent] [--version V] [--left N] [--right N] [--loader 4|6]
//   [--no-echo] [--no-version]
//
// --no-version: the controller answers its status but never the version query.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Clock.h"
#include "common/ToolUsage.h"
#include "sim/robot/PtyRobotServer.h"
#include "sim/robot/RobotController.h"

namespace {

// Set by the signal handler and handed to the server's Run, so the handler does no more than one
// atomic store.
std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

// Takes the text only if all of it is a number. Base 0 lets the prefix choose the base: "0x0102"
// gives 258, "010" gives 8.
bool Number(const char* text, unsigned long* value) {
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old error would make
    // a good number look bad.
    errno = 0;
    *value = std::strtoul(text, &end, 0);
    // No digits leave end at text, and "12x" leaves it at the x; both are refused.
    return errno == 0 && end != text && *end == '\0';
}

constexpr brisquel::ToolUsage kUsage(
    "sim-robot",
    "usage: sim-robot [--action-ms N] [--busy answer|silent] [--version V] [--left N] [--right "
    "N] [--loader 4|6] "
    "[--no-echo] [--no-version]\n");

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    brisquel::sim::RobotController controller(brisquel::SystemClock());
    // Collected here and applied together after the loop, so --loader and --no-echo work in either
    // order.
    int identity = 6;
    bool echoes = true;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        unsigned long value = 0;
        if (option == "--no-echo") {
            echoes = false;
            continue;
        }
        if (option == "--no-version") {
            controller.SetVersionUnanswered(true);
            continue;
        }
        // Without a word after it, --busy falls through to the number check below, which refuses
        // it.
        if (option == "--busy" && i + 1 < argc) {
            const auto manner = brisquel::sim::BusyMannerFromName(argv[++i]);
            if (!manner) return kUsage.Refuse();
            controller.SetBusyManner(*manner);
            continue;
        }
        // What remains must be an option with a number, so the value is parsed before the option's
        // name is looked at.
        if (i + 1 >= argc || !Number(argv[i + 1], &value)) return kUsage.Refuse();
        ++i;
        // A value out of range fails its branch and ends in the last else: --version 0x10000 is
        // refused.
        if (option == "--action-ms")
            controller.SetActionTime(static_cast<std::uint32_t>(value));
        else if (option == "--version" && value <= 0xFFFF)
            controller.SetVersion(static_cast<std::uint16_t>(value));
        else if (option == "--left")
            controller.SetBaskets(static_cast<int>(value), controller.RightBasket());
        else if (option == "--right")
            controller.SetBaskets(controller.LeftBasket(), static_cast<int>(value));
        else if (option == "--loader" && (value == 4 || value == 6))
            identity = static_cast<int>(value);
        else
            return kUsage.Refuse();
    }
    controller.SetLoaderIdentity(identity, echoes);

    brisquel::sim::PtyRobotServer server(controller);
    if (!server.Open()) {
        std::fprintf(stderr, "sim-robot: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // The handlers are in place before the path is printed, so a parent that signals as soon as it
    // reads the path still gets an orderly stop.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::printf("%s\n", server.SlavePath().c_str());
    // Into a pipe stdout is fully buffered; without the flush a parent would wait for the path
    // while Run is serving.
    std::fflush(stdout);
    server.Run(g_stop);
    return 0;
}

// scripted-user: the user at the desktop, for scripts/soak: registers with the monitor daemon
// as this user's notifier and ends each status dialog with the button given for its id, until
// SIGINT or SIGTERM. Prints "registered" once the daemon took it.
//
//   scripted-user ID=RESULT [ID=RESULT ...]     (e.g. 253=2 252=1: Cancel Printing on a jam)
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "common/NumberArgument.h"
#include "common/ToolUsage.h"
#include "tests/e2e/ScriptedNotifier.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr brisquel::ToolUsage usage("scripted-user", "usage: scripted-user ID=RESULT [ID=RESULT ...]\n");
    if (usage.Asked(argc, argv)) return 0;
    std::map<std::uint32_t, std::int32_t> results;
    for (int i = 1; i < argc; ++i) {
        const std::string rule = argv[i];
        const auto equals = rule.find('=');
        long id = 0, result = 0;
        if (equals == std::string::npos ||
            !brisquel::NumberArgument(rule.substr(0, equals).c_str(), 0, 65535, id) ||
            !brisquel::NumberArgument(rule.substr(equals + 1).c_str(), -1, 65535, result)) {
            return brisquel::IsOption(rule) ? usage.RefuseOption(rule) : usage.Refuse();
        }
        results[static_cast<std::uint32_t>(id)] = static_cast<std::int32_t>(result);
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    brisquel::test::ScriptedNotifier user(results);
    if (!user.WaitRegistered(30)) {
        std::fprintf(stderr, "scripted-user: the monitor daemon did not take the notifier\n");
        return 1;
    }
    std::printf("registered\n");
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

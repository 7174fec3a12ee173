// unit-rig: the virtual unit's machine in a fresh folder (see VirtualUnitRig.h).
//
//   unit-rig --folder DIR [--burners 1-4 | --unit 1-4 [--unit 1-4 ...]] [--blanks N] [--action-ms N]
//            [--busy answer|silent] [--media cd-r|cd-rw|dvd-r|dvd+r|dvd+rw] [-- COMMAND [ARGS...]]
//
// --media stocks the units with blanks of that kind (CD-R for audio and mixed discs); without
// it the burners' discs are rewritable DVDs.
// --unit (once per unit, giving its burners) serves several units; each then has its own
// queue and control socket, named in UNIT<N>_QUEUE and UNIT<N>_CONTROL (N from 1).
// With a command, runs it in that machine's environment (UNIT_QUEUE, UNIT_CONTROL and
// UNIT_FOLDER added), stops everything and exits with the command's status. Without one,
// writes the environment as "export NAME='value'" lines, then serves until SIGINT or SIGTERM.
// Run by root with DIR below a folder the scheduler's filter user cannot pass, the machine
// runs in a temporary folder (said on standard error, and in BRISQUEL_ROOT) and moves to DIR
// when it stops.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/NumberArgument.h"
#include "common/Paths.h"
#include "common/ToolUsage.h"
#include "platform/burnkit/StdioMedia.h"
#include "tests/e2e/VirtualUnitRig.h"

extern char** environ;

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

constexpr brisquel::ToolUsage kUsage(
    "unit-rig",
    "usage: unit-rig --folder DIR [--burners 1-4 | --unit 1-4 [--unit 1-4 ...]] [--blanks N]\n"
    "                [--action-ms N] [--busy answer|silent] [--media KIND] [-- COMMAND [ARGS...]]\n");

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    brisquel::test::VirtualUnitRig::Options options;
    options.buildBin = brisquel::paths::ProgramFolder();
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            for (++i; i < argc; ++i) command.emplace_back(argv[i]);
            break;
        }
        if (i + 1 >= argc) return kUsage.Refuse();
        const char* value = argv[++i];
        long number = 0;
        if (option == "--folder")
            options.folder = value;
        else if (option == "--burners" && brisquel::NumberArgument(value, 1, 4, number))
            options.burners = static_cast<int>(number);
        else if (option == "--unit" && brisquel::NumberArgument(value, 1, 4, number) &&
                 options.units.size() < 5)
            options.units.push_back(static_cast<int>(number));
        else if (option == "--blanks" && brisquel::NumberArgument(value, 0, 1000, number))
            options.blanks = static_cast<int>(number);
        else if (option == "--action-ms" && brisquel::NumberArgument(value, 0, 600000, number))
            options.actionMs = static_cast<unsigned>(number);
        else if (option == "--busy" &&
                 (std::string_view(value) == "answer" || std::string_view(value) == "silent"))
            options.busy = value;
        else if (option == "--media" && brisquel::burnkit::StdioMediaType(value))
            options.media = value;
        else
            return kUsage.Refuse();
    }
    if (options.folder.empty()) return kUsage.Refuse();

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    brisquel::test::VirtualUnitRig rig(options);
    const bool started = rig.Start();
    if (!rig.Placement().Note().empty())
        std::fprintf(stderr, "unit-rig: %s\n", rig.Placement().Note().c_str());
    if (!started) {
        std::fprintf(stderr, "unit-rig: %s\n", rig.Error().c_str());
        return 1;
    }
    const std::string control = (rig.UnitFolder() / "control.sock").string();
    ::setenv("UNIT_QUEUE", rig.Queue().c_str(), 1);
    ::setenv("UNIT_CONTROL", control.c_str(), 1);
    ::setenv("UNIT_FOLDER", rig.UnitFolder().c_str(), 1);
    std::vector<std::string> unitNames = {"UNIT_QUEUE", "UNIT_CONTROL", "UNIT_FOLDER"};
    if (!options.units.empty()) {
        const auto& units = rig.Units();
        for (std::size_t i = 0; i < units.size(); ++i) {
            const std::string prefix = "UNIT" + std::to_string(i + 1) + "_";
            ::setenv((prefix + "QUEUE").c_str(), units[i].queue.c_str(), 1);
            ::setenv((prefix + "CONTROL").c_str(), units[i].control.c_str(), 1);
            unitNames.push_back(prefix + "QUEUE");
            unitNames.push_back(prefix + "CONTROL");
        }
        ::setenv("UNIT_QUEUE", units.front().queue.c_str(), 1);
        ::setenv("UNIT_CONTROL", units.front().control.c_str(), 1);
    }
    if (command.empty()) {
        for (const std::string& entry : rig.Environment()) {
            const auto equals = entry.find('=');
            std::printf("export %s=%s\n", entry.substr(0, equals).c_str(),
                        Quoted(entry.substr(equals + 1)).c_str());
        }
        for (const std::string& name : unitNames)
            std::printf("export %s=%s\n", name.c_str(), Quoted(std::getenv(name.c_str())).c_str());
        std::printf("# ready\n");
        std::fflush(stdout);
        while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 0;
    }
    std::vector<char*> args;
    for (auto& a : command) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "unit-rig: cannot run %s\n", args[0]);
        return 1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        if (g_stop) ::kill(pid, SIGTERM);
    }
    rig.Stop();
    if (!rig.Error().empty()) std::fprintf(stderr, "unit-rig: %s\n", rig.Error().c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

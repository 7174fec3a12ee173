#pragma once

// Programs of the virtual unit started for tests that run the loaded library's start-up:
// sim-robot on a pseudo-terminal of its own, sim-unit serving several units.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/DeviceDescription.h"
#include "platform/devices/OpenDeviceTree.h"
#include "sim/unit/UnitDescription.h"
#include "tests/support/TempRoot.h"

extern char** environ;

namespace hardwaretest {

// A program of the build whose first lines of output are read until `enough` says so;
// stopped with SIGTERM at the end.
class Spawned {
public:
    Spawned(const std::string& name, std::vector<std::string> args,
            const std::function<bool(const std::vector<std::string>&)>& enough) {
        const std::string path = (brisquel::test::BuildDir() / "bin" / name).string();
        args.insert(args.begin(), path);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (!enough(lines_) && ::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            lines_.push_back(line);
            line.clear();
        }
        ::close(out[0]);
    }
    ~Spawned() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    pid_t pid_ = -1;
    std::vector<std::string> lines_;
};

std::size_t CountStarting(const std::vector<std::string>& lines, std::string_view start) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

// sim-robot on its pseudo-terminal: the one line it prints names it.
class SimRobot : public Spawned {
public:
    explicit SimRobot(const char* version)
        : Spawned("sim-robot", {"--version", version}, [](auto& lines) { return !lines.empty(); }) {}
    std::string Pty() const { return Lines().empty() ? std::string() : Lines().front(); }
};

// sim-unit serving several units, read until each unit's control line.
class SimUnits : public Spawned {
public:
    SimUnits(const std::filesystem::path& folder, const std::vector<std::string>& burners)
        : Spawned("sim-unit", Arguments(folder, burners),
                  [n = burners.size()](auto& lines) { return CountStarting(lines, "control=") == n; }) {}

private:
    static std::vector<std::string> Arguments(const std::filesystem::path& folder,
                                              const std::vector<std::string>& burners) {
        std::vector<std::string> args = {"--folder", folder.string()};
        for (const auto& b : burners) args.insert(args.end(), {"--unit", b});
        return args;
    }
};

// Describes a unit of one burner (an empty disc image, `root`/disc0.iso) around the robot's
// terminal and a printer socket in `root`, and points this process's device tree at it. Empty, or why it
// failed.
inline std::string UseOneBurnerUnit(const std::filesystem::path& root, const std::string& robotPort) {
    brisquel::sim::UnitPorts ports;
    ports.printerSocket = root / "printer.sock";
    ports.robotPort = robotPort;
    ports.burnerMedia = {root / "disc0.iso"};
    std::ofstream(ports.burnerMedia[0]).put('\0');
    const auto description = root / "unit.tree";
    std::string error;
    if (!brisquel::devices::SaveDeviceDescription(description, brisquel::sim::DescribeUnit(ports), &error))
        return error.empty() ? "the unit's description was not saved" : error;
    ::setenv(brisquel::devices::kDeviceTreeVariable, description.c_str(), 1);
    return {};
}

}  // namespace hardwaretest

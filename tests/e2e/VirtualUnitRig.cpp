/*
 * Brings up a simulated disc unit, a private print scheduler and the monitor daemon as real
 * processes in one folder, and takes them down again. Start places the folder, exports the
 * environment, then runs StartUnit, StartScheduler and StartDaemon in that order, since each
 * relies on what the one before it found or exported: serial numbers and device description,
 * queues, server name. Readiness is learned by polling the files that catch each child's output.
 * Stop first collects the units' error lists for the end check, then ends the processes and moves
 * the folder back if it ran elsewhere. The environment is process-wide, so two rigs running at
 * once in one process would overwrite each other's settings.
 */
#include "tests/e2e/VirtualUnitRig.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "driver/plugins/common/PrinterInitialize.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "platform/burnkit/StdioMedia.h"
#include "platform/spooler/CupsSpooler.h"
#include "sim/unit/ControlServer.h"
#include "sim/unit/UnitDescription.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/support/PrivateCupsd.h"

// Handed to posix_spawn below, so a child sees the variables as they stand at its start: a setenv
// made later does not reach it.
extern char** environ;

namespace brisquel::test {
namespace {

using namespace std::chrono_literals;

// Waits until `done` holds or `limit` has passed.
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it is tried at least once even with a limit of
    // zero, and once more after the sleep that crosses the limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The JSON array after "errors": in a unit's state, brackets inside its strings skipped.
std::string ErrorsOf(const std::string& state) {
    // Gives an empty string when the key or the closing bracket is missing, which is also the
    // result for an empty reply. A present but empty array gives "[]", so callers can tell the two
    // apart.
    const std::string key = "\"errors\":";
    const auto at = state.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    bool quoted = false;
    for (std::size_t i = from; i < state.size(); ++i) {
        const char c = state[i];
        if (quoted) {
            // Skips the escaped character, so that \" does not end the string. In ["a\"]b"] the
            // first bracket after the quote still counts as quoted and the scan runs on to the
            // last one.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ']') {
            return state.substr(from, i + 1 - from);
        }
    }
    return {};
}

// Shared by all rigs of the process. While it is null, Stop asks the units nothing.
std::atomic<VirtualUnitRig::EndCheck> endCheck{nullptr};

}  // namespace

VirtualUnitRig::VirtualUnitRig(Options options) : options_(std::move(options)) {}

void VirtualUnitRig::SetEndCheck(EndCheck check) {
    endCheck.store(check);
}

// An empty list (no answer) is returned as it is: rebuilt, it would become "[]" and Stop would
// take the silent unit for one without errors.
std::string VirtualUnitRig::WithoutAccepted(const std::string& list) const {
    if (list.size() < 2 || acceptedErrors_.empty()) return list;
    // The entries are quoted strings with escapes, between commas.
    std::vector<std::string> kept;
    std::size_t i = 1;
    while (i < list.size() && list[i] == '"') {
        // Finds the closing quote, taking an escape as two characters. For ["a\"b","c"] the entry
        // starts at 1, end goes 2, 3, 5, 6, and the entry is the six characters "a\"b" with its
        // quotes; i then passes the comma to 8.
        std::size_t end = i + 1;
        while (end < list.size() && list[end] != '"') end += list[end] == '\\' ? 2 : 1;
        std::string entry = list.substr(i, end + 1 - i);
        // The match is on the raw JSON text, so an accepted text with a quote or backslash in it
        // must be given in its escaped form.
        const bool accepted =
            std::any_of(acceptedErrors_.begin(), acceptedErrors_.end(),
                        [&](const std::string& text) { return entry.find(text) != std::string::npos; });
        if (!accepted) kept.push_back(std::move(entry));
        i = end + 1;
        // The loop goes on only if a quote follows directly, so the list must have no blanks
        // between its entries.
        if (i < list.size() && list[i] == ',') ++i;
    }
    std::string out = "[";
    for (std::size_t k = 0; k < kept.size(); ++k) out += (k ? "," : "") + kept[k];
    return out + "]";
}

// Keeps the order of units_, by which Stop pairs each list with its queue.
std::vector<std::string> VirtualUnitRig::UnitErrors() const {
    std::vector<std::string> lists;
    for (std::size_t i = 0; i < units_.size(); ++i) lists.push_back(ErrorsOf(UnitRequest(i, "state")));
    return lists;
}

VirtualUnitRig::~VirtualUnitRig() {
    Stop();
}

bool VirtualUnitRig::Start() {
    std::error_code failure;
    if (!placement_.Place(options_.folder)) {
        error_ = placement_.Error();
        return false;
    }
    // From here the folder is the one the machine runs in, and UnitFolder and LogFolder follow it;
    // Stop sets it back to the one asked for.
    options_.folder = placement_.Running();
    const auto& f = options_.folder;
    for (const char* sub : {"home", "config", "data", "run", "logs", "unit"})
        std::filesystem::create_directories(f / sub, failure);
    // As on an installed system: the daemons' sockets lie in run/brisquel, which the filter's
    // user must reach; the user's own runtime folder below run/user is private.
    const auto runtime = f / "run" / "user" / std::to_string(::getuid());
    std::filesystem::create_directories(runtime, failure);
    ::chmod((f / "run").c_str(), 0755);
    ::chmod((f / "run" / "user").c_str(), 0755);
    ::chmod(runtime.c_str(), 0700);
    // Each value goes both into this process, for the children and libraries, and into the list
    // Environment() returns. Stop undoes neither.
    auto set = [&](const char* name, const std::string& value) {
        ::setenv(name, value.c_str(), 1);
        environment_.push_back(std::string(name) + "=" + value);
    };
    set("BRISQUEL_ROOT", f.string());
    set("HOME", (f / "home").string());
    set("XDG_CONFIG_HOME", (f / "config").string());
    set("XDG_DATA_HOME", (f / "data").string());
    set("XDG_RUNTIME_DIR", runtime.string());
    // The first failure skips the later steps. Stop then clears up what did start and keeps the
    // reason already in error_.
    if (!StartUnit() || !StartScheduler() || !StartDaemon()) {
        Stop();
        return false;
    }
    return true;
}

pid_t VirtualUnitRig::ServicePid(const std::string& name) const {
    for (const Service& service : services_)
        if (service.name == name) return service.pid;
    return -1;
}

// Standard output and standard error go to separate files, emptied at each start: StartUnit reads
// the unit's ports from the .out file, StartDaemon looks for its sign in the .log file. Success
// means only that the process was spawned; the callers wait for it to be ready.
bool VirtualUnitRig::StartService(const std::string& name, const std::vector<std::string>& argv) {
    const std::string out = (LogFolder() / (name + ".out")).string();
    const std::string log = (LogFolder() / (name + ".log")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which outlive the spawn call; the list must end
    // in a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error_ = "cannot start " + argv[0];
        return false;
    }
    // Recorded before any wait for readiness, so that Stop also ends a service that never came up.
    services_.push_back({name, pid});
    return true;
}

void VirtualUnitRig::StopService(Service& service) {
    // A guard that must stay: kill with -1 would signal every process this user may signal, and
    // with 0 the whole process group.
    if (service.pid <= 0) return;
    ::kill(service.pid, SIGTERM);
    int status = 0;
    // waitpid both tests for the end and reaps the child. After 5 s without an end the child is
    // killed and waited for without a limit.
    const bool ended = WaitFor([&] { return ::waitpid(service.pid, &status, WNOHANG) == service.pid; }, 5s);
    if (!ended) {
        ::kill(service.pid, SIGKILL);
        ::waitpid(service.pid, &status, 0);
    }
    // Marks it as stopped, so that Stop's second pass over the services skips the daemon.
    service.pid = -1;
}

void VirtualUnitRig::Stop() {
    // What the units saw of the run is read while they still answer, once.
    if (const EndCheck check = endCheck.load(); check && ServicePid("sim-unit") > 0) {
        // "[]" means nothing is left to report; an empty string means the unit gave no list and is
        // reported too.
        const auto lists = UnitErrors();
        for (std::size_t i = 0; i < lists.size(); ++i)
            if (const std::string left = WithoutAccepted(lists[i]); left != "[]")
                check(units_[i].queue, left.empty() ? "(no answer)" : left);
    }
    // The daemon holds the printer's port: it goes before the unit. The scheduler goes with
    // its object.
    for (auto service = services_.rbegin(); service != services_.rend(); ++service) {
        if (service->name == "qovaslm") StopService(*service);
    }
    cupsd_.reset();
    for (auto service = services_.rbegin(); service != services_.rend(); ++service) StopService(*service);
    // With no services left, a second Stop, such as the destructor's after an explicit one, finds
    // no sim-unit and does not run the end check again.
    services_.clear();
    // The folder moves only now that the processes writing into it have ended. A failed move is
    // reported only if no earlier error stands.
    if (placement_.Elsewhere()) {
        if (!placement_.Return() && error_.empty()) error_ = placement_.Error();
        options_.folder = placement_.Asked();
    }
}

bool VirtualUnitRig::StartUnit() {
    const auto bin = options_.buildBin;
    std::vector<std::string> argv = {(bin / "sim-unit").string(), "--folder", UnitFolder().string()};
    if (options_.units.empty()) {
        argv.insert(argv.end(), {"--burners", std::to_string(options_.burners)});
    } else {
        for (int burners : options_.units) argv.insert(argv.end(), {"--unit", std::to_string(burners)});
    }
    argv.insert(argv.end(), {"--action-ms", std::to_string(options_.actionMs), "--busy", options_.busy,
                             "--left", std::to_string(options_.blanks)});
    if (!StartService("sim-unit", argv)) return false;
    const auto out = LogFolder() / "sim-unit.out";
    // One "control=" is awaited per unit, and one when the single-unit option is used. As it
    // closes a unit's block, the lines before it are already there.
    const std::size_t expected = std::max<std::size_t>(1, options_.units.size());
    const auto controls = [&] {
        std::size_t count = 0;
        const std::string text = ReadText(out);
        for (auto at = text.find("control="); at != std::string::npos; at = text.find("control=", at + 1))
            ++count;
        return count;
    };
    if (!WaitFor([&] { return controls() >= expected; }, 15s)) {
        error_ = "sim-unit did not come up: " + ReadText(LogFolder() / "sim-unit.log");
        return false;
    }
    // One block of lines per unit, "unit=N" first when there are several; "control=" last.
    std::istringstream lines(ReadText(out));
    UnitPorts unit;
    // Only the first block starts with this serial number, which a "serial" line replaces. Later
    // blocks start empty and rely on their own line.
    unit.serial = sim::kVirtualPrinterSerial;
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value may contain more of them.
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "description") description_ = value;
        if (key == "serial") unit.serial = value;
        if (key == "printer") unit.printer = value;
        if (key == "burner") unit.burners.push_back(value);
        if (key == "control") {
            unit.control = value;
            // The number is taken before the unit is added: with the queue "Virtual_publisher" the
            // first of several units gets "Virtual_publisher_1". A single unit keeps the plain
            // name.
            unit.queue = options_.units.empty() ? options_.queue
                                                : options_.queue + "_" + std::to_string(units_.size() + 1);
            units_.push_back(unit);
            unit = UnitPorts{};
        }
    }
    if (!options_.media.empty()) {
        for (const UnitPorts& each : units_)
            for (const auto& burner : each.burners) {
                std::ofstream media(std::filesystem::path(burner) / burnkit::kStdioMediaFile);
                if (!(media << options_.media << '\n')) {
                    error_ = "cannot stock " + burner + " with " + options_.media;
                    return false;
                }
            }
    }
    // The accessors without an index, and UnitRequest without one, speak of the first unit.
    printerSocket_ = units_.front().printer;
    control_ = units_.front().control;
    burners_ = units_.front().burners;
    ::setenv("BRISQUEL_DEVICE_TREE", description_.c_str(), 1);
    // Exported here because the path is known only from the unit's output, and the daemon must
    // inherit it.
    environment_.push_back("BRISQUEL_DEVICE_TREE=" + description_);
    return true;
}

bool VirtualUnitRig::StartScheduler() {
    const auto bin = options_.buildBin;
    PrivateCupsd::Programs ours;
    ours.backends = {bin / "qovas"};
    ours.filters = {bin / "rastertoqovas"};
    cupsd_ = std::make_unique<PrivateCupsd>(ours);
    if (!cupsd_->Running()) {
        error_ = "the private scheduler did not start: " + cupsd_->error();
        return false;
    }
    ::setenv("CUPS_SERVER", cupsd_->Server().c_str(), 1);
    environment_.push_back("CUPS_SERVER=" + cupsd_->Server());
    // The unit's start-up matches its queue by the printer's serial number.
    spooler::CupsSpooler spooler(cupsd_->Server());
    const auto ppd = options_.buildBin / ".." / "share" / "ppd" / "brisquel" / "qovas.ppd";
    for (const UnitPorts& unit : units_) {
        // The serial number ties the queue to its unit, so with several units each needs its own.
        const std::string uri = "qovas://usb/" + unit.serial;
        // With the unit's printer description: labels come as pages through our filter,
        // printer-ready files pass unfiltered.
        if (!cupsd_->AddPrinter(unit.queue, uri, PrivateCupsd::Queue::Started, ppd)) {
            error_ = "cannot add the queue " + unit.queue + ": " + cupsd_->error();
            return false;
        }
        std::string error;
        if (!driver::InitializePrinter(spooler, unit.queue, &error)) {
            error_ = "cannot prepare the queue " + unit.queue + ": " + error;
            return false;
        }
        // A new queue reads its cartridges as empty until they are declared new, and asks
        // the job's user at its first filtered print whether to set them up (alignment); the
        // machine is set up as after the cartridge wizard: full cartridges, aligned.
        const driver::PrinterSettings settings(unit.queue);
        if (!settings.WriteInkCounters(driver::InkCounters{}) || !settings.WriteAlignNeed(0)) {
            error_ = "cannot declare the cartridges of " + unit.queue + " new";
            return false;
        }
    }
    return true;
}

bool VirtualUnitRig::StartDaemon() {
    if (!StartService("qovaslm", {(options_.buildBin / "qovaslm").string()})) return false;
    const auto log = LogFolder() / "qovaslm.log";
    if (!WaitFor([&] { return ReadText(log).find("serving") != std::string::npos; }, 15s)) {
        error_ = "qovaslm did not come up: " + ReadText(log);
        return false;
    }
    // Tested apart because "serving" alone also matches a daemon that found nothing. "serving 10
    // port" does not match, since the 0 must follow the blank.
    if (ReadText(log).find("serving 0 port") != std::string::npos) {
        error_ = "qovaslm serves no port: " + ReadText(log);
        return false;
    }
    return true;
}

std::string VirtualUnitRig::UnitRequest(const std::string& request) const {
    return sim::ControlServer::Send(control_, request).value_or("");
}

std::string VirtualUnitRig::UnitRequest(std::size_t index, const std::string& request) const {
    // An index out of range reads the same as a unit that did not answer.
    if (index >= units_.size()) return {};
    return sim::ControlServer::Send(units_[index].control, request).value_or("");
}

// Empty before the scheduler is started and again after Stop.
std::string VirtualUnitRig::CupsServer() const {
    return cupsd_ ? cupsd_->Server() : std::string();
}

std::vector<std::string> VirtualUnitRig::Environment() const {
    return environment_;
}

}  // namespace brisquel::test

#include "tests/e2e/checker/CheckedRun.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/ForeignPage.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/e2e/checker/GoMoments.h"
#include "tests/e2e/checker/JobSource.h"
#include "tests/e2e/checker/PortFlood.h"
#include "tests/support/ReadPosition.h"

namespace brisquel::test::checker {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kCommandFileBytes = 1 << 20;

std::vector<int> LeftIds(const std::string& state) {
    std::vector<int> ids;
    for (const UnitDisc& d : DiscsOfState(state))
        if (d.place == "left") ids.push_back(d.id);
    return ids;
}

// The kinds of the faults a unit's state lists as met.
void AddFired(const std::string& state, std::vector<std::string>* kinds) {
    static const std::regex fault(R"re(\{"fault":"([a-z-]+)","value":\d+,"fired":true\})re");
    for (auto it = std::sregex_iterator(state.begin(), state.end(), fault); it != std::sregex_iterator();
         ++it)
        if (std::find(kinds->begin(), kinds->end(), (*it)[1].str()) == kinds->end())
            kinds->push_back((*it)[1].str());
}

// Whether the unit is at the moment `when` names (Event::when): each fault kind it names is
// met in the unit's state.
bool AtMoment(const std::string& state, const std::string& when) {
    std::istringstream in(when);
    for (std::string condition; std::getline(in, condition, ',');)
        if (!std::regex_search(
                state, std::regex(R"re(\{"fault":")re" + condition + R"re(","value":\d+,"fired":true\})re")))
            return false;
    return true;
}

// The library's test variables for the job managers a run starts, set for the run only.
class TestVariables {
public:
    TestVariables(const RunPlace& place) {
        if (place.waitLimitSeconds > 0)
            Set("BRISQUEL_TEST_NO_PROGRESS_SECONDS", std::to_string(place.waitLimitSeconds));
        if (place.withholdWaitQuestion) Set("BRISQUEL_TEST_WITHHOLD_NO_PROGRESS_QUESTION", "1");
    }
    ~TestVariables() {
        for (const std::string& name : set_) ::unsetenv(name.c_str());
    }
    TestVariables(const TestVariables&) = delete;
    TestVariables& operator=(const TestVariables&) = delete;

private:
    void Set(const std::string& name, const std::string& value) {
        ::setenv(name.c_str(), value.c_str(), 1);
        set_.push_back(name);
    }
    std::vector<std::string> set_;
};

// One run of the job manager over the units' queues. `onLine` sees each report line.
struct DriveResult {
    std::vector<std::string> lines;
    bool killed = false;
    std::string ended;  // how it ended: "status 2", "signal 6", ...
    // When it started and ended, and each unit's go= line was read (BootMicros()).
    std::int64_t started = 0, over = 0;
    std::map<std::size_t, std::int64_t> goRead;
    std::vector<std::size_t> goOrder;  // the units in the order their GO was pressed
    std::size_t presses = 0;           // of the GO/Stop button: its go= and stop= lines
};

// The job manager's trace, switched on by its file being there as it starts: its GO presses
// are stamped on the boot clock.
std::filesystem::path TraceFile(const VirtualUnitRig& rig) {
    return rig.Folder() / "data" / "Brisquel" / "Trundlebay" / "guidebug.txt";
}

// "between A and B s", seconds from `base` (boot clock).
std::string Between(const GoWindow& window, std::int64_t base) {
    char text[64];
    std::snprintf(text, sizeof text, "between %.3f and %.3f s",
                  static_cast<double>(window.earliest - base) / 1e6,
                  static_cast<double>(window.latest - base) / 1e6);
    return text;
}

// When each unit's GO of one run of the job manager took the sources: after its press's
// trace line (else after the run started), before its go= line was read (else before the
// run ended).
void NoteGoes(const DriveResult& run, const std::string& trace, std::vector<UnitRecord>* units) {
    const std::vector<std::int64_t> presses = ButtonPresses(trace, run.presses, run.over);
    for (std::size_t u = 0; u < units->size(); ++u) {
        GoWindow go{run.started, run.over};
        if (const auto read = run.goRead.find(u); read != run.goRead.end()) go.latest = read->second;
        const auto order = std::find(run.goOrder.begin(), run.goOrder.end(), u);
        if (order != run.goOrder.end() &&
            static_cast<std::size_t>(order - run.goOrder.begin()) < presses.size())
            go.earliest = presses[static_cast<std::size_t>(order - run.goOrder.begin())];
        (*units)[u].goes.push_back(go);
    }
}

// Why a drive that pressed no GO never started the job: its error lines, and how it ended.
std::string NotStarted(const DriveResult& run) {
    std::string why;
    for (const std::string& line : run.lines)
        if (line.starts_with("error=") || line.starts_with("refused="))
            why += (why.empty() ? "" : "; ") + line;
    return "the job manager did not start the job (" + (why.empty() ? std::string("no GO") : why) + ", " +
           run.ended + "): is there a display (QT_QPA_PLATFORM=offscreen, xvfb-run)?";
}

}  // namespace

RunOutcome RunSchedule(const Schedule& s, const RunPlace& place) {
    RunOutcome out;
    out.record.schedule = s;
    const auto say = [&](const std::string& line) {
        if (place.say) place.say(line);
    };
    for (const std::string& line : DescribeSchedule(s)) say(line);
    const auto work = place.folder / "work";
    std::filesystem::create_directories(work);
    JobSource source(s.kind, work / "source");
    if (!source.Make(&out.error)) return out;
    int status = -1;
    const auto label = work / "label.qlb";
    RunProgram(place.bin / "mkdemolabel", {label.string()}, &status);
    if (status != 0) {
        out.error = "mkdemolabel failed";
        return out;
    }

    // What another user prints before GO: a page of another picture, and a command file of it.
    ForeignPage foreign;
    const auto commandFile = work / "files" / "page.cmd";
    if (s.Has(Event::What::PortRequests)) {
        auto made = MakeForeignPage(place.bin, work / "foreign", &out.error);
        if (!made) return out;
        if (!WriteCommandFile(made->stream, kCommandFileBytes, commandFile)) {
            out.error = "the command file could not be written";
            return out;
        }
        foreign = std::move(*made);
        out.record.foreignPictures.push_back(foreign.picture);
    }

    VirtualUnitRig::Options options;
    options.folder = place.folder / "machine";
    options.buildBin = place.bin;
    if (s.burners.size() == 1)
        options.burners = s.burners[0];
    else
        options.units = s.burners;
    options.blanks = 0;
    options.actionMs = s.actionMs;
    options.media = NeedsCd(s.kind) ? "cd-r" : "";
    // Before any thread of the run starts: the job managers it starts inherit them.
    const TestVariables variables(place);
    VirtualUnitRig rig(options);
    if (!rig.Start()) {
        out.error = "the rig did not start: " + rig.Error();
        return out;
    }
    // The user at the desktop: "Cancel Printing" on the monitor's jam dialog, OK on its cancel
    // dialog, Retry on "communication not available" (as scripts/soak's user). A dialog nobody
    // answers holds its label, and the job's next disc with it, until the job gives it up.
    process::ChildProcess user;
    std::atomic<bool> registered{false};
    std::thread userThread;
    if (user.Start({place.bin / "scripted-user", {"253=2", "252=1", "268=1"}, {}})) {
        userThread = std::thread([&] {
            user.Wait([&](std::string_view line) {
                if (line == "registered") registered = true;
            });
        });
        for (int i = 0; i < 600 && !registered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto stopUser = [&] {
        user.Cancel();
        if (userThread.joinable()) userThread.join();
    };
    if (!registered) {
        stopUser();
        out.error = "the scripted user did not register with the monitor daemon";
        return out;
    }
    const std::size_t units = s.burners.size();
    out.record.units.resize(units);
    const auto request = [&](std::size_t unit, const std::string& line) {
        const std::string reply = rig.UnitRequest(unit, line);
        if (reply.find("\"ok\":true") == std::string::npos)
            say("  unit " + std::to_string(unit + 1) + " refused \"" + line + "\": " + reply);
        return reply;
    };
    const auto makeQueue = [&](std::size_t unit, int quantity, const std::string& name) {
        std::vector<std::string> args = source.QueueArguments();
        // A job without a label burns only.
        if (Prints(s.kind)) args.insert(args.end(), {"--label", label.string()});
        args.insert(args.end(), {"--quantity", std::to_string(quantity), (work / name).string()});
        RunProgram(place.bin / "mkqueue", args, &status);
        out.record.units[unit].quantity = quantity;
        return status == 0;
    };
    std::vector<std::string> driveArgs;
    for (std::size_t u = 0; u < units; ++u) {
        request(u, "load left " + std::to_string(s.blanks[u]));
        out.record.units[u].loaded = LeftIds(rig.UnitRequest(u, "state"));
        const std::string queue = "unit" + std::to_string(u + 1) + ".vkq";
        if (!makeQueue(u, s.quantities[u], queue)) {
            stopUser();
            out.error = "mkqueue failed";
            return out;
        }
        driveArgs.insert(driveArgs.end(), {"--queue", std::to_string(u + 1), (work / queue).string()});
    }
    for (const ArmedFault& f : s.armed) {
        request(static_cast<std::size_t>(f.unit), f.request);
        ++out.faults;
    }
    // A write through a shared mapping to come: the page it writes is mapped and written before GO.
    source.Snapshot(std::any_of(s.events.begin(), s.events.end(),
                                [](const Event& e) {
                                    return e.what == Event::What::ChangeSource && ThroughAMapping(e.change);
                                }),
                    std::any_of(s.events.begin(), s.events.end(), [](const Event& e) {
                        return e.what == Event::What::ChangeSource && e.change == SourceChange::MappedTear;
                    }));

    // The timed events, on a thread of their own, against the job manager under way.
    const auto stopFile = work / "stop";
    // A schedule that answers its question itself: the answer's file, and whether one stands.
    const auto answerFile = work / "answer";
    const bool answersLate = s.Has(Event::What::Answer);
    std::atomic<bool> questionStands{false};
    // The drive said it pressed Stop (its confirmation answered).
    std::atomic<bool> stopSaid{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool over = false;
    std::atomic<pid_t> drivePid{0};
    std::atomic<bool> killed{false}, secondRun{false};
    // The moments count from the first GO: a source changed before it is one the job
    // rightly burns as it is then.
    std::optional<Clock::time_point> began;
    // After a kill the events wait for the GO of the job started again, so that what the
    // sources hold when it starts is what it must burn.
    bool againGo = false;
    // Another user's port requests go on beside the events that follow them.
    std::vector<std::thread> portUsers;
    std::atomic<bool> portUsersOver{false};
    // Per unit: how many of that user's requests were served, after its run let the printer go.
    std::vector<std::atomic<int>> othersServed(units);
    // And before GO: begun as the first run's queues are loaded, just before its GO.
    std::vector<std::thread> beforeGoUsers;
    const auto startBeforeGoUsers = [&] {
        if (!beforeGoUsers.empty()) return;
        for (const Event& e : s.events)
            if (e.what == Event::What::PortRequests)
                for (const BeforeGo what : {e.beforeGo, BeforeGo::SpoolerPage}) {
                    if (what == BeforeGo::SpoolerPage && !e.spoolerPageBeforeGo) continue;
                    beforeGoUsers.emplace_back([&, unit = static_cast<std::size_t>(e.unit), what] {
                        SendPortRequestsBeforeTheRun(rig, unit, what, foreign, commandFile,
                                                     work / ("spooler-page-" + std::to_string(unit)),
                                                     portUsersOver, say);
                    });
                }
        // And his pages through the spooler, of the highest priority and of none, while the run
        // holds the printer.
        for (const Event& e : s.events)
            if (e.what == Event::What::PortRequests)
                beforeGoUsers.emplace_back([&, unit = static_cast<std::size_t>(e.unit)] {
                    SendSpoolerJobsWhileTheRunHoldsThePrinter(
                        rig, unit, work / ("spooler-pages-" + std::to_string(unit)), portUsersOver, say);
                });
    };
    std::thread events([&] {
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return over || began.has_value(); });
            if (over) return;
        }
        for (std::size_t i = 0; i < s.events.size(); ++i) {
            const Event& e = s.events[i];
            const bool beforeAgainGo = i + 1 < s.events.size() && s.events[i + 1].when == kAtRestart;
            if (e.when == kAtRestart) {
                // Right after the kill, while the job manager is down.
            } else if (e.when == kAtFirstRead) {
                // Looked at without a pause: the read passes a third of the file in a moment.
                const ReadPosition read(source.ChangeTarget());
                std::error_code failure;
                const auto third = std::filesystem::file_size(source.ChangeTarget(), failure) / 3;
                const auto deadline = Clock::now() + std::chrono::minutes(3);
                std::optional<std::uint64_t> at;
                while (!(at && *at >= third) && Clock::now() < deadline) {
                    at = read.Now();
                    std::lock_guard lock(mutex);
                    if (over) return;
                }
                if (!(at && *at >= third)) {
                    say("  the first read never came to a third of " + source.ChangeTarget().string());
                    continue;
                }
                say("  the first read has come to " + std::to_string(*at) + " of " +
                    std::to_string(third * 3) + " bytes");
            } else if (!e.when.empty()) {
                // At a moment: as soon as the unit shows it (looked at every 50 ms).
                const auto unit = static_cast<std::size_t>(e.unit);
                const auto deadline = Clock::now() + std::chrono::minutes(3);
                bool met = false;
                while (!met && Clock::now() < deadline) {
                    met = e.when == kAtQuestion ? questionStands.load()
                                                : AtMoment(rig.UnitRequest(unit, "state"), e.when);
                    std::unique_lock lock(mutex);
                    if (!met && wake.wait_for(lock, std::chrono::milliseconds(50), [&] { return over; }))
                        return;
                }
                if (!met) {
                    say("  unit " + std::to_string(unit + 1) + " never came to its " + e.when);
                    continue;
                }
                std::unique_lock lock(mutex);
                const auto delay =
                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(e.atSeconds));
                if (wake.wait_for(lock, delay, [&] { return over; })) return;
            } else {
                std::unique_lock lock(mutex);
                const auto when = *began + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(e.atSeconds));
                if (wake.wait_until(lock, when, [&] { return over; })) return;
            }
            char at[32];
            std::snprintf(at, sizeof at,
                          "  %.1f s: ", std::chrono::duration<double>(Clock::now() - *began).count());
            switch (e.what) {
                case Event::What::UnitRequest:
                    request(static_cast<std::size_t>(e.unit), e.request);
                    // Blanks put in are the unit's too.
                    if (e.request.starts_with("load ")) {
                        auto& loaded = out.record.units[static_cast<std::size_t>(e.unit)].loaded;
                        for (int id : LeftIds(rig.UnitRequest(static_cast<std::size_t>(e.unit), "state")))
                            if (std::find(loaded.begin(), loaded.end(), id) == loaded.end())
                                loaded.push_back(id);
                    }
                    ++out.faults;
                    say(at + ("unit " + std::to_string(e.unit + 1) + ": " + e.request));
                    break;
                case Event::What::Stop:
                    if (killed) break;
                    std::ofstream(stopFile) << "stop";
                    say(at + std::string("Stop"));
                    break;
                case Event::What::ChangeSource: {
                    const std::string what = source.Change(e.change);
                    const std::size_t v = source.Versions() - 1;
                    say(at + what + " (change " + std::to_string(v) + ", " +
                        Between({source.ChangeBegan(v), source.ChangeDone(v)}, out.record.firstGo) + ")");
                    // What each unit had done as the change was made: the blanks it takes
                    // after are for discs whose sources are known changed. A job manager
                    // started again after a kill takes the sources as they are then.
                    if (!killed) {
                        for (std::size_t u = 0; u < units; ++u)
                            out.record.units[u].atChange = rig.UnitRequest(u, "state");
                        out.record.changedAt = std::chrono::duration<double>(Clock::now() - *began).count();
                    }
                    break;
                }
                case Event::What::KillJobManager:
                    if (const pid_t pid = drivePid.load(); pid > 0 && !secondRun) {
                        killed = true;
                        ::kill(pid, SIGKILL);
                        say(at + std::string("the job manager is killed"));
                        if (beforeAgainGo) break;
                        std::unique_lock lock(mutex);
                        wake.wait(lock, [&] { return over || againGo; });
                        if (over) return;
                    }
                    break;
                case Event::What::Answer:
                    // After a Stop of the schedule: only once it was confirmed, as a user answers.
                    if (std::any_of(s.events.begin(), s.events.begin() + static_cast<std::ptrdiff_t>(i),
                                    [](const Event& b) { return b.what == Event::What::Stop; })) {
                        std::unique_lock lock(mutex);
                        if (!wake.wait_for(lock, std::chrono::minutes(3),
                                           [&] { return over || stopSaid.load(); }))
                            say(at + std::string("the Stop was never confirmed"));
                        if (over) return;
                    }
                    std::ofstream(answerFile) << "continue";
                    say(at + std::string("the user answers Continue"));
                    break;
                case Event::What::PortRequests:
                    ++out.faults;
                    say(at + ("unit " + std::to_string(e.unit + 1) + ": another user's port requests"));
                    portUsers.emplace_back([&, unit = static_cast<std::size_t>(e.unit), most = e.forSeconds] {
                        othersServed.at(unit) += SendPortRequestsWhileTheRunHoldsThePrinter(
                            rig, unit, s.quantities.at(unit), std::chrono::seconds(most), portUsersOver, say);
                    });
                    break;
            }
            if (e.when == kAtRestart && !beforeAgainGo) {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return over || againGo; });
                if (over) return;
            }
        }
    });

    const auto drive = [&](const std::vector<std::string>& args) {
        DriveResult result;
        process::ChildProcess child;
        std::error_code failure;
        std::filesystem::create_directories(TraceFile(rig).parent_path(), failure);
        std::ofstream(TraceFile(rig)).flush();
        result.started = BootMicros();
        if (!child.Start({place.bin / "trundlebay-drive", args, {}})) {
            result.ended = "it did not run";
            return result;
        }
        drivePid = child.Pid();
        const process::Result ended = child.Wait(
            [&](std::string_view line) {
                result.lines.emplace_back(line);
                if (line.starts_with("attention-shown=")) questionStands = true;
                if (line.starts_with("loaded=") && !secondRun) startBeforeGoUsers();
                if (line.starts_with("go=") || line.starts_with("stop=")) ++result.presses;
                if (line.starts_with("go=")) {
                    const std::int64_t read = BootMicros();
                    const auto unit = static_cast<std::size_t>(std::stoi(std::string(line.substr(3)))) - 1;
                    result.goRead[unit] = read;
                    result.goOrder.push_back(unit);
                    {
                        std::lock_guard lock(mutex);
                        if (!began) {
                            began = Clock::now();
                            out.record.firstGo = read;
                        }
                        if (secondRun) againGo = true;
                    }
                    wake.notify_all();
                }
                if (line.starts_with("stop=")) {
                    const std::size_t unit =
                        static_cast<std::size_t>(std::stoi(std::string(line.substr(5)))) - 1;
                    if (unit < units) out.record.units[unit].atStop = rig.UnitRequest(unit, "state");
                    {
                        std::lock_guard lock(mutex);
                        stopSaid = true;
                    }
                    wake.notify_all();
                }
            },
            {std::chrono::minutes(20)});
        drivePid = 0;
        result.over = BootMicros();
        NoteGoes(result, ReadText(TraceFile(rig)), &out.record.units);
        // For a reader who must order a change and a GO: both in seconds from the first GO.
        std::string goes = "  the GOs of this run took the sources (s from the first GO):";
        for (std::size_t u = 0; u < units && !out.record.units[u].goes.empty(); ++u)
            goes += " unit " + std::to_string(u + 1) + " " +
                    Between(out.record.units[u].goes.back(), out.record.firstGo);
        say(goes);
        result.killed = ended.outcome == process::Outcome::Signalled && ended.signal == SIGKILL;
        result.ended = ended.outcome == process::Outcome::Exited ? "status " + std::to_string(ended.exitCode)
                       : ended.outcome == process::Outcome::Signalled
                           ? "signal " + std::to_string(ended.signal)
                       : ended.outcome == process::Outcome::TimedOut ? "timed out"
                                                                     : "did not run: " + ended.error;
        return result;
    };
    // The only outside prints are another user's spooler pages of the port-requests fault, and
    // a print offered as one is otherwise the label of a run that did not end: the user refuses
    // each, so that no other user's page is printed on a blank of the run's.
    std::vector<std::string> first = driveArgs;
    if (answersLate)
        first.insert(first.end(), {"--continue-attention-when", answerFile.string()});
    else
        first.push_back("--continue-attention");
    first.insert(first.end(),
                 {"--refuse-outside-prints", "--stop-when", stopFile.string(), "--timeout", "900"});
    DriveResult run = drive(first);
    out.record.driveLines = run.lines;
    const bool started = std::any_of(run.lines.begin(), run.lines.end(),
                                     [](const std::string& l) { return l.starts_with("go="); });
    if (!started && !run.killed) {
        out.error = NotStarted(run);
    } else if (run.killed) {
        // Started again on what is left, as a user does after a crash: each unit's job takes the
        // blanks still in its basket, three kept as spares.
        out.record.killed = true;
        secondRun = true;
        std::vector<std::string> again;
        for (std::size_t u = 0; u < units; ++u) {
            // What the killed run burned: a disc whose medium is the same at the end is its.
            for (const UnitDisc& d : DiscsOfState(rig.UnitRequest(u, "state")))
                if (d.mediumBytes > 0) out.record.units[u].burnedAtKill[d.id] = MediumFingerprint(d.medium);
            auto left = LeftIds(rig.UnitRequest(u, "state"));
            if (left.size() < 4) {
                request(u, "load left " + std::to_string(4 - left.size()));
                for (int id : LeftIds(rig.UnitRequest(u, "state")))
                    if (std::find(out.record.units[u].loaded.begin(), out.record.units[u].loaded.end(), id) ==
                        out.record.units[u].loaded.end())
                        out.record.units[u].loaded.push_back(id);
                left = LeftIds(rig.UnitRequest(u, "state"));
            }
            const std::string queue = "unit" + std::to_string(u + 1) + "-again.vkq";
            if (!makeQueue(u, static_cast<int>(left.size()) - 3, queue)) out.error = "mkqueue failed";
            again.insert(again.end(), {"--queue", std::to_string(u + 1), (work / queue).string()});
        }
        say("  the job manager starts again");
        again.insert(again.end(), {"--continue-attention", "--refuse-outside-prints", "--timeout", "900"});
        run = drive(again);
        out.record.driveLines.insert(out.record.driveLines.end(), run.lines.begin(), run.lines.end());
    }
    {
        std::lock_guard lock(mutex);
        over = true;
    }
    wake.notify_all();
    events.join();
    portUsersOver = true;
    for (std::thread& user : portUsers) user.join();
    for (std::thread& user : beforeGoUsers) user.join();
    if (!out.error.empty()) {
        stopUser();
        rig.Stop();
        return out;
    }
    out.record.lastRunEnded = std::any_of(run.lines.begin(), run.lines.end(),
                                          [](const std::string& l) { return l.starts_with("result="); });
    for (std::size_t u = 0; u < units; ++u) {
        const std::string row = "row=" + std::to_string(u + 1) + ".1: ";
        for (const std::string& line : run.lines)
            if (line.starts_with(row)) out.record.units[u].rowStatus = line.substr(line.rfind(" | ") + 3);
        out.record.units[u].atEnd = rig.UnitRequest(u, "state");
        out.record.units[u].othersServed = othersServed[u];
        // Kept beside the report for a reader of a run that broke a promise.
        std::ofstream(work / ("unit" + std::to_string(u + 1) + "-end.json"))
            << out.record.units[u].atEnd << "\n";
        if (!out.record.units[u].atStop.empty())
            std::ofstream(work / ("unit" + std::to_string(u + 1) + "-stop.json"))
                << out.record.units[u].atStop << "\n";
        AddFired(out.record.units[u].atEnd, &out.firedFaults);
    }
    out.record.eventLog = EventLogLines(rig.Folder());
    std::ofstream report(work / "drive.txt");
    for (const std::string& line : out.record.driveLines) report << line << "\n";
    out.broken = CheckPromises(out.record, source, &out.tally);
    stopUser();
    rig.Stop();
    return out;
}

}  // namespace brisquel::test::checker

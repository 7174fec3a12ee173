// run-checker: runs random schedules of trouble against every job kind on the virtual unit and
// checks each job's promises (see CheckedRun.h); the long form of the e2e-checker tests and
// the body of scripts/soak's checked mode.
//
//   run-checker [--seed S] [--runs N | --minutes M] [--kinds all|KIND,KIND...] [--units 1-5]
//               [--quantity N] [--no-stops] [--no-source-changes] [--no-kills]
//               [--no-port-requests] [--max-stall S]
//               [--promises all|NAME,NAME...] [--wait-limit SECONDS] [--withhold-wait-question]
//               [--moment NAME] [--schedule-only] [--keep] [--out DIR]
//
// Seeds S, S+1, ... each make one schedule; the seed and the schedule are printed, and
// "--seed S --runs 1" with the same options runs a failing seed's schedule again. Each broken
// promise is one line naming the seed, the unit, the disc and the promise. The last line is
// "checker: N discs, N failed, N lost, N broken (...)"; the exit status is 1 when a disc was
// lost or a promise that is on broke, 2 for a run that could not be made or a wrong option.
// The promises that fail a run are BRISQUEL_CHECKER_PROMISES's ("all" when unset) unless
// --promises names them; the others are still checked and their breaks printed, marked off.
// --wait-limit shortens the device library's limit of a wait without progress (600 s) for
// the job managers the runs start, so that a stall reaches it; --withhold-wait-question has
// the library write such a wait to the event log without asking the user, as a build that
// never asks would (the waits promise then breaks). --moment runs one of the schedules made
// to meet the job at one moment (CheckSchedule.h) instead of seeds. A run that cannot be
// made (no display, a job manager that never starts) ends the checker at once with status 2,
// and nothing is reported broken.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>

#include "common/NumberArgument.h"
#include "common/ToolUsage.h"
#include "tests/e2e/checker/CheckedRun.h"
#include "tests/e2e/checker/CheckerOptions.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace brisquel::test::checker;

constexpr brisquel::ToolUsage kUsage(
    "run-checker",
    "usage: run-checker [--seed S] [--runs N | --minutes M] [--kinds all|KIND,...] [--units 1-5]\n"
    "                   [--quantity N] [--no-stops] [--no-source-changes] [--no-kills]\n"
    "                   [--no-port-requests]\n"
    "                   [--max-stall S] [--promises all|NAME,...] [--wait-limit SECONDS]\n"
    "                   [--withhold-wait-question] [--moment NAME] [--schedule-only] [--keep]\n"
    "                   [--out DIR]\n"
    "kinds: burn-and-print burn-only print-only audio mixed dvd-video iso (copy needs a source\n"
    "       drive, which the virtual unit has not)\n"
    "promises: basket bytes label once stop blanks waits clear counts\n"
    "port requests: in a printing run, from just before GO, another user sends the printer's\n"
    "       port raw writes of a page, a command file or transactions for jobs no run names\n"
    "       (in some runs with a page through the spooler beside them); and at a moment of it,\n"
    "       raw writes of an empty print job, transactions and reads as fast as they are\n"
    "       answered, and pages through the spooler every 4 s, while the run holds the printer\n"
    "       (--no-port-requests: never)\n"
    "moments: print-only-stop-at-next-pick print-only-stop-while-label-held\n"
    "         source-change-between-discs one-disc-stop-as-tray-closes robot-stall-past-wait-limit\n"
    "         source-change-while-restarting source-mapped-write-between-discs\n"
    "         source-mapped-write-during-first-read\n");

int Usage() {
    return kUsage.Refuse();
}

std::filesystem::path OwnBin() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0
               ? std::filesystem::path(std::string(path, static_cast<std::size_t>(length))).parent_path()
               : std::filesystem::path();
}

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    ScheduleOptions options;
    PromiseSwitches switches;
    std::string error;
    if (!PromisesFromEnvironment(&switches, "all", &error)) {
        std::fprintf(stderr, "run-checker: BRISQUEL_CHECKER_PROMISES: %s\n", error.c_str());
        return 2;
    }
    long seed = 1, runs = 1, minutes = 0;
    bool scheduleOnly = false, keep = false, withholdWaitQuestion = false;
    long waitLimit = 0;
    std::optional<Schedule> moment;
    std::filesystem::path out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        long number = 0;
        if (arg == "--seed" && brisquel::NumberArgument(value, 0, 1L << 62, seed)) {
            ++i;
        } else if (arg == "--runs" && brisquel::NumberArgument(value, 1, 1000000, runs)) {
            ++i;
        } else if (arg == "--minutes" && brisquel::NumberArgument(value, 1, 100000, minutes)) {
            ++i;
        } else if (arg == "--units" && brisquel::NumberArgument(value, 1, 5, number)) {
            options.maxUnits = static_cast<int>(number);
            ++i;
        } else if (arg == "--quantity" && brisquel::NumberArgument(value, 1, 20, number)) {
            options.maxQuantity = static_cast<int>(number);
            ++i;
        } else if (arg == "--max-stall" && brisquel::NumberArgument(value, 2, 3600, number)) {
            options.maxStallSeconds = static_cast<int>(number);
            ++i;
        } else if (arg == "--kinds" && i + 1 < argc) {
            options.kinds.clear();
            std::istringstream in{std::string(value)};
            for (std::string name; std::getline(in, name, ',');) {
                if (name == "all") {
                    options.kinds.assign(std::begin(kAllKinds), std::end(kAllKinds));
                } else if (const auto kind = KindFromName(name)) {
                    options.kinds.push_back(*kind);
                } else if (name == "copy") {
                    std::fprintf(stderr,
                                 "run-checker: copy needs a source drive; the virtual unit has none\n");
                } else {
                    return Usage();
                }
            }
            if (options.kinds.empty()) return Usage();
            ++i;
        } else if (arg == "--no-stops") {
            options.stops = false;
        } else if (arg == "--no-source-changes") {
            options.sourceChanges = false;
        } else if (arg == "--no-kills") {
            options.kills = false;
        } else if (arg == "--no-port-requests") {
            options.portRequests = false;
        } else if (arg == "--promises" && i + 1 < argc) {
            if (!switches.Parse(value, &error)) {
                std::fprintf(stderr, "run-checker: %s\n", error.c_str());
                return 2;
            }
            ++i;
        } else if (arg == "--wait-limit" && brisquel::NumberArgument(value, 1, 600, waitLimit)) {
            ++i;
        } else if (arg == "--withhold-wait-question") {
            withholdWaitQuestion = true;
        } else if (arg == "--moment" && i + 1 < argc) {
            moment = MomentSchedule(value);
            if (!moment) return Usage();
            ++i;
        } else if (arg == "--schedule-only") {
            scheduleOnly = true;
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            return Usage();
        }
    }
    std::mutex sayMutex;
    const auto say = [&](const std::string& line) {
        std::lock_guard lock(sayMutex);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    const auto scheduleOf = [&](long n) {
        return moment ? *moment : MakeSchedule(static_cast<std::uint64_t>(seed + n), options);
    };
    if (moment) runs = 1, minutes = 0;
    if (scheduleOnly) {
        for (long n = 0; n < runs; ++n) {
            const Schedule s = scheduleOf(n);
            for (const std::string& line : DescribeSchedule(s)) say(line);
            std::string kinds;
            for (const std::string& kind : s.FaultKinds()) kinds += " " + kind;
            say("  fault kinds:" + kinds);
        }
        return 0;
    }
    // The machine's folders (HOME, the XDG folders) go below a fresh root of their own.
    brisquel::test::TempRoot root;
    if (out.empty()) out = root.path() / "runs";
    std::filesystem::create_directories(out);
    say(switches.Describe());
    Totals totals;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(minutes);
    int failures = 0;
    for (long n = 0; minutes > 0 ? std::chrono::steady_clock::now() < end : n < runs; ++n) {
        const Schedule s = scheduleOf(n);
        const auto folder = out / ("seed-" + std::to_string(s.seed));
        std::filesystem::remove_all(folder);
        RunPlace place{OwnBin(), folder, say};
        place.waitLimitSeconds = static_cast<int>(waitLimit);
        place.withholdWaitQuestion = withholdWaitQuestion;
        const RunOutcome outcome = RunSchedule(s, place);
        ++totals.runs;
        if (!outcome.error.empty()) {
            // Nothing was checked: the next run would meet the same.
            say("error: seed " + std::to_string(s.seed) + ": " + outcome.error + "; nothing was checked");
            ++failures;
            break;
        }
        bool bad = false;
        for (const Broken& b : outcome.broken) {
            const bool on = switches.On(b.promise);
            say(DescribeBroken(s.seed, b, on));
            (on ? totals.broken : totals.brokenOff) += 1;
            bad = bad || on;
        }
        totals.discs += outcome.tally.discs;
        totals.failed += outcome.tally.failed;
        totals.lost += outcome.tally.lost;
        totals.faults += outcome.faults;
        totals.stops += s.Has(Event::What::Stop);
        totals.sourceChanges += s.Has(Event::What::ChangeSource);
        totals.kills += outcome.record.killed;
        std::string fired;
        for (const std::string& kind : outcome.firedFaults) fired += " " + kind;
        say("seed " + std::to_string(s.seed) + ": " + std::to_string(outcome.tally.discs) + " discs, " +
            std::to_string(outcome.tally.good) + " good, " + std::to_string(outcome.tally.failed) +
            " failed, " + std::to_string(outcome.tally.lost) + " lost, " +
            std::to_string(outcome.broken.size()) +
            " breaks; faults met:" + (fired.empty() ? " none" : fired) +
            (bad ? (s.moment.empty() ? "; rerun: run-checker --seed " + std::to_string(s.seed) +
                                           " --runs 1 with the same options"
                                     : "; rerun: run-checker --moment " + s.moment + " with the same options")
                 : ""));
        if (!bad && !keep) std::filesystem::remove_all(folder);
    }
    say(totals.Line("checker"));
    if (failures) return 2;
    return totals.broken > 0 || (totals.lost > 0 && switches.On(Promise::Once)) ? 1 : 0;
}

/*
 * Runs a real helper program as a child and checks the lines it delivers and how its end is
 * reported. The first argument picks the helper's behaviour, output comes back line by line
 * through callbacks, and the Result tells of exit, signal, time-out, cancellation or a failed
 * start. Callbacks also set the pace: a line from the child proves that it runs, and several tests
 * create a file, move the clock or cancel only then, which spares them guesses about timing.
 */
#include "platform/process/ChildProcess.h"

#include "common/ManualClock.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace brisquel::process {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kHelper = PROCESS_HELPER;

struct Collected {
    std::vector<std::string> lines;
    Result result;
};

Collected RunHelper(std::vector<std::string> arguments, ChildProcess::Limits limits = {},
                    std::filesystem::path workingFolder = {}) {
    Collected c;
    c.result = process::Run(
        {kHelper, std::move(arguments), std::move(workingFolder)},
        [&](std::string_view line) { c.lines.emplace_back(line); }, limits);
    return c;
}

TEST(ChildProcess, ArgumentsArriveAsTheyStand) {
    // "args" picks the mode and is not echoed, hence the begin() + 1 below. A shell on the way
    // would expand the fifth argument, and the empty one has to arrive as an empty line.
    const std::vector<std::string> arguments = {
        "args", "two words", "\"double quoted\"", "'single' quoted", "$HOME;`id`|*", "", "back\\slash"};
    auto c = RunHelper(arguments);
    ASSERT_EQ(c.result.outcome, Outcome::Exited) << c.result.error;
    EXPECT_EQ(c.result.exitCode, 0);
    EXPECT_EQ(c.lines, std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

TEST(ChildProcess, RunsInTheWorkingFolder) {
    test::TempRoot root;
    auto c = RunHelper({"cwd"}, {}, root.path());
    ASSERT_TRUE(c.result.Succeeded()) << c.result.error;
    // getcwd() in the child gives a path free of symbolic links, so the expected one is resolved
    // as well.
    EXPECT_EQ(c.lines, std::vector<std::string>{std::filesystem::canonical(root.path()).string()});
}

TEST(ChildProcess, ReportsWhyItCouldNotStart) {
    test::TempRoot root;
    // A stream creates its file without execute permission, which is what gives EACCES below.
    std::ofstream(root / "not-executable") << "data";
    struct Case {
        StartInfo info;
        int errorNumber;
    };
    // The zero byte needs the explicit length 8 (3 + 1 + 4), or the string would stop at "cut".
    // Program arguments end at a zero byte, so such an argument could not reach a child whole and
    // has to be refused.
    const std::vector<Case> cases = {
        {{root / "missing-program", {}, {}}, ENOENT},
        {{"process_helper", {"args"}, {}}, EINVAL},
        {{root / "not-executable", {}, {}}, EACCES},
        {{kHelper, {"args"}, root / "missing-folder"}, ENOENT},
        {{kHelper, {"args", std::string("cut\0here", 8)}, {}}, EINVAL},
    };
    for (const auto& c : cases) {
        bool called = false;
        Result r = process::Run(c.info, [&](std::string_view) { called = true; });
        EXPECT_EQ(r.outcome, Outcome::StartFailed) << c.info.program;
        EXPECT_EQ(r.errorNumber, c.errorNumber) << c.info.program;
        EXPECT_FALSE(r.error.empty());
        EXPECT_FALSE(called);
    }
}

TEST(ChildProcess, DrainsAMegabyteOfOutputFromBothStreams) {
    // 10486 lines make 1,048,600 bytes, far more than a pipe holds. The child blocks in write()
    // unless both streams are emptied while it runs.
    constexpr int kLines = 10486;  // 100 bytes each: just over 1 MiB
    auto c = RunHelper({"flood", std::to_string(kLines)});
    ASSERT_TRUE(c.result.Succeeded()) << c.result.error;
    ASSERT_EQ(c.lines.size(), static_cast<std::size_t>(kLines));
    std::vector<bool> seen(kLines);
    for (const auto& line : c.lines) {
        // Eight digits and 91 padded zeros, without the newline. Another length would mean that
        // pieces of the two streams were mixed into one line.
        ASSERT_EQ(line.size(), 99u);
        const int number = std::stoi(line.substr(0, 8));
        ASSERT_LT(number, kLines);
        seen[static_cast<std::size_t>(number)] = true;
    }
    // With kLines lines in total, kLines different numbers mean that none was lost or doubled.
    // Their order is left open, since two streams are read here.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kLines);
}

TEST(ChildProcess, StandardErrorApartKeepsEachStreamWholeAndInOrder) {
    constexpr int kLines = 10486;  // even-numbered lines on standard output, odd ones on error
    std::vector<std::string> out, err;
    const Result result = process::RunSeparatingErrors(
        {kHelper, {"flood", std::to_string(kLines)}, {}},
        [&](std::string_view line) { out.emplace_back(line); },
        [&](std::string_view line) { err.emplace_back(line); });
    ASSERT_TRUE(result.Succeeded()) << result.error;
    ASSERT_EQ(out.size(), static_cast<std::size_t>(kLines + 1) / 2);
    ASSERT_EQ(err.size(), static_cast<std::size_t>(kLines) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(std::stoi(out[i].substr(0, 8)), int(2 * i));
    for (std::size_t i = 0; i < err.size(); ++i) ASSERT_EQ(std::stoi(err[i].substr(0, 8)), int(2 * i + 1));
}

TEST(ChildProcess, CarriageReturnAndLineFeedInTwoReadsEndOneLine) {
    test::TempRoot root;
    const auto go = root / "go";
    std::vector<std::string> lines;
    // The child writes the "\n" only after this side has read "one\r" and made the file.
    Result r = process::Run({kHelper, {"split", go.string()}, {}}, [&](std::string_view line) {
        lines.emplace_back(line);
        // "one" has to be delivered at the "\r" without waiting for the next byte: the child waits
        // for this file with no time limit. The "\n" that follows must not add an empty line.
        if (line == "one") std::ofstream(go) << "";
    });
    ASSERT_TRUE(r.Succeeded()) << r.error;
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

TEST(ChildProcess, GivesTheExitStatusAndThePartialLastLine) {
    auto c = RunHelper({"exit", "7"});
    EXPECT_EQ(c.result.outcome, Outcome::Exited);
    EXPECT_EQ(c.result.exitCode, 7);
    // The helper writes no newline here, so the text can only be handed over once the stream ends.
    EXPECT_EQ(c.lines, std::vector<std::string>{"partial"});

    auto aborted = RunHelper({"abort"});
    EXPECT_EQ(aborted.result.outcome, Outcome::Signalled);
    EXPECT_EQ(aborted.result.signal, SIGABRT);
    // A child ended by a signal has no exit status, and -1 keeps it apart from real ones.
    EXPECT_EQ(aborted.result.exitCode, -1);
}

TEST(ChildProcess, KillsAHungChildAtItsLimit) {
    struct Case {
        const char* mode;
        int signal;
    };
    // "hang" dies of the SIGTERM sent at 200 ms. "stubborn" ignores that and takes SIGKILL after
    // another 100 ms of grace, so the signal shows which step ended it.
    for (const Case& c : {Case{"hang", SIGTERM}, Case{"stubborn", SIGKILL}}) {
        const std::uint64_t startMs = SystemClock().NowMs();
        auto run = RunHelper({c.mode}, {.timeLimit = 200ms, .killGrace = 100ms});
        const std::uint64_t elapsedMs = SystemClock().NowMs() - startMs;
        EXPECT_EQ(run.result.outcome, Outcome::TimedOut) << c.mode;
        EXPECT_EQ(run.result.signal, c.signal) << c.mode;
        EXPECT_EQ(run.lines, std::vector<std::string>{"ready"});
        EXPECT_GE(elapsedMs, 200u);
    }
}

TEST(ChildProcess, TimeLimitFollowsTheInjectedClock) {
    ManualClock clock;
    ChildProcess child(clock);
    ASSERT_TRUE(child.Start({kHelper, {"hang"}, {}}));
    // "hang" prints a single line, so the thread is assigned once; assigning over a thread not yet
    // joined would end the program.
    std::thread mover;
    // Five minutes pass on the clock once the child is known to run.
    Result r = child.Wait(
        [&](std::string_view) { mover = std::thread([&] { clock.Advance(std::chrono::minutes(5)); }); },
        {.timeLimit = std::chrono::minutes(5)});
    // The thread uses `clock` by reference, so it has to finish before the clock goes out of
    // scope.
    mover.join();
    EXPECT_EQ(r.outcome, Outcome::TimedOut);
}

TEST(ChildProcess, CancelFromAnotherThreadKillsTheChild) {
    ChildProcess child;
    ASSERT_TRUE(child.Start({kHelper, {"hang"}, {}}));
    EXPECT_GT(child.Pid(), 0);
    std::thread canceller;
    Result r = child.Wait([&](std::string_view) { canceller = std::thread([&] { child.Cancel(); }); });
    canceller.join();
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(child.Pid(), 0);
}

TEST(ChildProcess, DoesNotWaitForWhatTheChildLeftRunning) {
    ChildProcess child;
    ASSERT_TRUE(child.Start({kHelper, {"orphan"}, {}}));
    // Taken before Wait, as Pid() is 0 once the child has been waited for. The negative number in
    // kill() addresses the process group, which reaches the process left behind.
    const pid_t group = child.Pid();
    std::vector<std::string> lines;
    // The process left behind holds the output open for up to 30 seconds, so Wait must go by the
    // child's end and not by the end of the stream.
    Result r = child.Wait([&](std::string_view line) { lines.emplace_back(line); });
    ::kill(-group, SIGKILL);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(lines, std::vector<std::string>{"parent done"});
}

TEST(ChildProcess, StartsOnlyOnce) {
    ChildProcess child;
    ASSERT_TRUE(child.Start({kHelper, {"args"}, {}}));
    Result failure;
    EXPECT_FALSE(child.Start({kHelper, {"args"}, {}}, &failure));
    EXPECT_EQ(failure.outcome, Outcome::StartFailed);
    // The refused second start must leave the first child untouched, so it can still be waited
    // for.
    EXPECT_TRUE(child.Wait([](std::string_view) {}).Succeeded());
}

TEST(ChildProcess, DestroyingARunningChildKillsIt) {
    pid_t pid = 0;
    {
        ChildProcess child;
        ASSERT_TRUE(child.Start({kHelper, {"hang"}, {}}));
        pid = child.Pid();
    }
    // Signal 0 only asks whether the process exists. A killed child that nobody waited for would
    // still be found, so ESRCH shows both steps were done.
    EXPECT_EQ(::kill(pid, 0), -1);  // reaped: no such process any more
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace brisquel::process

// Each tool of the build, each script of scripts/ and each benchmark program, asked for help
// or given an option it does not know, answers with its usage (on standard output with status
// 0, on standard error with another) and does nothing else: no file appears where it runs, and
// no build, test or benchmark starts. The programs are the build's own (its list of targets);
// the scripts are listed from the folder. The programs with windows answer the same way, and
// open none.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    process::Result result;
    std::string out, err;
    std::vector<std::string> filesLeft;    // what appeared in the folder it ran in
    std::vector<std::string> madeForUser;  // what appeared in its home, XDG or machine folders
};

ToolRun RunTool(const fs::path& program, std::vector<std::string> arguments) {
    test::TempRoot root;
    const auto folder = root / "cwd";
    fs::create_directories(folder);
    ToolRun run;
    process::ChildProcess child;
    child.SeparateErrors([&](std::string_view line) { run.err.append(line).append("\n"); });
    process::StartInfo info;
    info.program = program;
    info.arguments = std::move(arguments);
    info.workingFolder = folder;
    if (!child.Start(info, &run.result)) return run;
    process::ChildProcess::Limits limits;
    limits.timeLimit = std::chrono::seconds(30);
    run.result = child.Wait([&](std::string_view line) { run.out.append(line).append("\n"); }, limits);
    for (const auto& entry : fs::directory_iterator(folder))
        run.filesLeft.push_back(entry.path().filename().string());
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        const fs::path relative = entry.path().lexically_relative(root.path());
        if (*relative.begin() == "cwd" || relative == relative.filename()) continue;
        run.madeForUser.push_back(relative.string());
    }
    return run;
}

// "a,b,c" as its names.
std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) names.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return names;
}

fs::path ScriptFolder() {
    return (test::SourceDir() / ".." / ".." / ".." / "scripts").lexically_normal();
}

// The executable files of scripts/ that start with "#!".
std::vector<std::string> Scripts() {
    std::vector<std::string> scripts;
    for (const auto& entry : fs::directory_iterator(ScriptFolder())) {
        if (!entry.is_regular_file() || ::access(entry.path().c_str(), X_OK) != 0) continue;
        std::ifstream file(entry.path());
        char start[2] = {};
        if (file.read(start, 2) && start[0] == '#' && start[1] == '!')
            scripts.push_back(entry.path().filename().string());
    }
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (c == '-' || c == '.') c = '_';
    }
    return name;
}

// The two ways of giving an option nobody knows: alone, and beside what could be an operand.
const std::vector<std::vector<std::string>> kUnknownOptions = {{"--no-such-option"}, {"-q", "out.file"}};

class ToolUsageTest : public ::testing::TestWithParam<std::string> {
protected:
    fs::path Program() const { return test::BuildDir() / "bin" / GetParam(); }
    std::string UsageLine() const { return "usage: " + GetParam() + " "; }
};

TEST_P(ToolUsageTest, HelpPrintsTheUsageAndSucceeds) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const ToolRun run = RunTool(Program(), {help});
        EXPECT_EQ(run.result.outcome, process::Outcome::Exited) << run.result.error;
        EXPECT_EQ(run.result.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind(UsageLine(), 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
    }
}

// A wrong use ends with status 2, but for the backend and the filter: the scheduler reads a
// backend's 2 as "ask the user to authenticate", so those two answer with the scheduler's plain
// failure, 1.
int WrongUseStatus(const std::string& program) {
    const std::vector<std::string> scheduler = Names(BRISQUEL_USAGE_SCHEDULER_PROGRAMS);
    return std::find(scheduler.begin(), scheduler.end(), program) != scheduler.end() ? 1 : 2;
}

TEST_P(ToolUsageTest, AnUnknownOptionIsRefusedWithTheUsage) {
    for (const std::vector<std::string>& arguments : kUnknownOptions) {
        SCOPED_TRACE(arguments.front());
        const ToolRun run = RunTool(Program(), arguments);
        EXPECT_EQ(run.result.outcome, process::Outcome::Exited) << run.result.error;
        EXPECT_EQ(run.result.exitCode, WrongUseStatus(GetParam())) << run.out << run.err;
        EXPECT_NE(run.err.find(UsageLine()), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolUsageTest, ::testing::ValuesIn(Names(BRISQUEL_USAGE_TOOLS)), TestName);

// The programs with windows answer --help and --version, and refuse an option they do not
// know, before any window, folder or profile of the user's is made: each ends by itself well
// within the deadline (a window, even offscreen, would wait for its user), and leaves nothing.
class WindowProgramUsageTest : public ::testing::TestWithParam<std::string> {
protected:
    fs::path Program() const { return test::BuildDir() / "bin" / GetParam(); }
    ToolRun Run(std::vector<std::string> arguments) const {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ToolRun run = RunTool(Program(), std::move(arguments));
        EXPECT_EQ(run.result.outcome, process::Outcome::Exited) << process::ToString(run.result.outcome);
        EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
        EXPECT_TRUE(run.madeForUser.empty()) << run.madeForUser.front();
        return run;
    }
};

TEST_P(WindowProgramUsageTest, HelpAndVersionAnswerOnStandardOutputWithoutAWindow) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const ToolRun run = Run({help});
        EXPECT_EQ(run.result.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind("usage: " + GetParam() + " ", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    const ToolRun run = Run({"--version"});
    EXPECT_EQ(run.result.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind(GetParam() + " ", 0), 0u) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_P(WindowProgramUsageTest, AnUnknownOptionIsRefusedWithoutAWindow) {
    for (const std::vector<std::string>& arguments : kUnknownOptions) {
        SCOPED_TRACE(arguments.front());
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.result.exitCode, 2) << run.out << run.err;
        EXPECT_EQ(run.err.rfind(GetParam() + ": unknown option " + arguments.front() + "\n", 0), 0u)
            << run.err;
        EXPECT_NE(run.err.find("usage: " + GetParam() + " "), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowProgramUsageTest,
                         ::testing::ValuesIn(Names(BRISQUEL_USAGE_WINDOW_PROGRAMS)), TestName);

// The designer's print command begun and not completed is a wrong use, refused with the usage
// (status 2) on a machine with no display, where a window could not even be tried.
TEST(DesignerUsageTest, AHalfGivenPrintCommandIsRefusedWithoutADisplay) {
    const fs::path program = test::BuildDir() / "bin" / "glimmerpad";
    if (!fs::exists(program)) GTEST_SKIP() << "the designer is not built";
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"-PRINTER", "q"}, {"-PRINTER", "q", "-PRINT"}, {"-PRINTER"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ToolRun run = RunTool(program, arguments);
        EXPECT_EQ(run.result.outcome, process::Outcome::Exited) << process::ToString(run.result.outcome);
        EXPECT_EQ(run.result.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("usage: glimmerpad "), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
    }
}

// The printer's daemon, backend and filter answer --help (given alone: the scheduler calls a
// backend or filter with no argument or five or six, never one) with their usage on standard
// output and status 0, before they reach for a printer, a socket or a job; any other call the
// scheduler never makes is refused with the usage on standard error, as every tool does.
INSTANTIATE_TEST_SUITE_P(Services, ToolUsageTest, ::testing::ValuesIn(Names(BRISQUEL_USAGE_SERVICE_PROGRAMS)),
                         TestName);

// A script's usage names it as it is called: "usage: scripts/NAME ...".
class ScriptUsageTest : public ::testing::TestWithParam<std::string> {
protected:
    fs::path Script() const { return ScriptFolder() / GetParam(); }
    std::string UsageLine() const { return "usage: scripts/" + GetParam() + " "; }
};

TEST_P(ScriptUsageTest, HelpPrintsTheUsageAndSucceeds) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const ToolRun run = RunTool(Script(), {help});
        EXPECT_EQ(run.result.outcome, process::Outcome::Exited) << run.result.error;
        EXPECT_EQ(run.result.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind(UsageLine(), 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
    }
}

TEST_P(ScriptUsageTest, AnUnknownOptionIsRefusedWithTheUsage) {
    for (const std::vector<std::string>& arguments : kUnknownOptions) {
        SCOPED_TRACE(arguments.front());
        const ToolRun run = RunTool(Script(), arguments);
        EXPECT_EQ(run.result.outcome, process::Outcome::Exited) << run.result.error;
        EXPECT_EQ(run.result.exitCode, 2) << run.out << run.err;
        EXPECT_NE(run.err.find("unknown option " + arguments.front()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(UsageLine()), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptUsageTest, ::testing::ValuesIn(Scripts()), TestName);

// A benchmark program lists Google Benchmark's options on --help, and refuses any other option
// before a benchmark runs.
class BenchUsageTest : public ::testing::TestWithParam<std::string> {
protected:
    fs::path Program() const { return test::BuildDir() / "bin" / GetParam(); }
};

TEST_P(BenchUsageTest, HelpListsTheOptionsAndSucceeds) {
    const ToolRun run = RunTool(Program(), {"--help"});
    EXPECT_EQ(run.result.outcome, process::Outcome::Exited) << run.result.error;
    EXPECT_EQ(run.result.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("--benchmark_filter"), std::string::npos) << run.out;
    EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
}

TEST_P(BenchUsageTest, AnUnknownOptionIsRefusedBeforeABenchmarkRuns) {
    for (const std::vector<std::string>& arguments : kUnknownOptions) {
        SCOPED_TRACE(arguments.front());
        const ToolRun run = RunTool(Program(), arguments);
        EXPECT_EQ(run.result.outcome, process::Outcome::Exited) << run.result.error;
        EXPECT_NE(run.result.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("unrecognized command-line flag: " + arguments.front()), std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Benchmarks, BenchUsageTest, ::testing::ValuesIn(Names(BRISQUEL_USAGE_BENCHES)),
                         TestName);

// The lists are the build's: a tree configured without tools or benchmarks has empty ones.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ToolUsageTest);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BenchUsageTest);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WindowProgramUsageTest);

// The listings find what they should: the scripts the suite is used through (and not the
// package list beside them), and the programs this build has of each kind (and not its tests).
TEST(UsageListsTest, TheListingsFindTheScriptsAndPrograms) {
    const auto has = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    const std::vector<std::string> scripts = Scripts();
    for (const char* script : {"demo", "setup", "test", "virtual-unit"})
        EXPECT_TRUE(has(scripts, script)) << script;
    EXPECT_FALSE(has(scripts, "packages.txt"));
    const fs::path bin = test::BuildDir() / "bin";
    const std::vector<std::string> tools = Names(BRISQUEL_USAGE_TOOLS);
    for (const char* tool : {"unit-rig", "sim-unit", "qovas-mklabel"})
        EXPECT_EQ(has(tools, tool), fs::exists(bin / tool)) << tool;
    EXPECT_FALSE(has(tools, "e2e_tests"));
    EXPECT_EQ(has(Names(BRISQUEL_USAGE_BENCHES), "bench_grab"), fs::exists(bin / "bench_grab"));
    for (const char* program : {"trundlebay", "glimmerpad", "qovasui"})
        EXPECT_EQ(has(Names(BRISQUEL_USAGE_WINDOW_PROGRAMS), program), fs::exists(bin / program)) << program;
    for (const char* program : {"qovaslm", "qovas", "rastertoqovas"})
        EXPECT_EQ(has(Names(BRISQUEL_USAGE_SERVICE_PROGRAMS), program), fs::exists(bin / program)) << program;
    for (const char* program : {"qovas", "rastertoqovas"})
        EXPECT_EQ(has(Names(BRISQUEL_USAGE_SCHEDULER_PROGRAMS), program), fs::exists(bin / program))
            << program;
    EXPECT_FALSE(has(Names(BRISQUEL_USAGE_SCHEDULER_PROGRAMS), "qovaslm"));
}

// The tools the README names for its readers ("Tools in `build/bin/`: `a`, `b`; ...") are all
// in the table, so each is asked for its usage and given an unknown option.
TEST(UsageListsTest, TheToolsTheReadmeNamesAreInTheTable) {
    std::ifstream file(ScriptFolder().parent_path() / "README.md");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t start = text.find("Tools in `build/bin/`:");
    ASSERT_NE(start, std::string::npos) << "the README no longer lists the tools";
    const std::string list = text.substr(start, text.find(';', start) - start);
    const std::vector<std::string> tools = Names(BRISQUEL_USAGE_TOOLS);
    int named = 0;
    for (std::size_t at = list.find('`', list.find(':')); at != std::string::npos;
         at = list.find('`', list.find('`', at + 1) + 1)) {
        const std::string tool = list.substr(at + 1, list.find('`', at + 1) - at - 1);
        ++named;
        EXPECT_NE(std::find(tools.begin(), tools.end(), tool), tools.end()) << tool;
    }
    EXPECT_GE(named, 8) << list;
}

}  // namespace
}  // namespace brisquel

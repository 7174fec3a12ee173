// Each tool of the build, asked for help or given an option it does not know, answers with
// its usage (on standard output with status 0, on standard error with another) and does
// nothing else: no file appears where it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel {
namespace {

struct ToolRun {
    process::Result result;
    std::string out, err;
    std::vector<std::string> filesLeft;  // what appeared in the folder it ran in
};

ToolRun RunTool(const std::string& tool, std::vector<std::string> arguments) {
    test::TempRoot root;
    const auto folder = root / "cwd";
    std::filesystem::create_directories(folder);
    ToolRun run;
    process::ChildProcess child;
    child.SeparateErrors([&](std::string_view line) { run.err.append(line).append("\n"); });
    process::StartInfo info;
    info.program = test::BuildDir() / "bin" / tool;
    info.arguments = std::move(arguments);
    info.workingFolder = folder;
    if (!child.Start(info, &run.result)) return run;
    process::ChildProcess::Limits limits;
    limits.timeLimit = std::chrono::seconds(30);
    run.result = child.Wait([&](std::string_view line) { run.out.append(line).append("\n"); }, limits);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        run.filesLeft.push_back(entry.path().filename().string());
    return run;
}

class ToolUsageTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(test::BuildDir() / "bin" / GetParam()))
            GTEST_SKIP() << GetParam() << " is not part of this build";
    }
    std::string UsageLine() const { return std::string("usage: ") + GetParam() + " "; }
};

TEST_P(ToolUsageTest, HelpPrintsTheUsageAndSucceeds) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const ToolRun run = RunTool(GetParam(), {help});
        EXPECT_EQ(run.result.outcome, process::Outcome::Exited) << run.result.error;
        EXPECT_EQ(run.result.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind(UsageLine(), 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
    }
}

TEST_P(ToolUsageTest, AnUnknownOptionIsRefusedWithTheUsage) {
    // Alone, and beside what could be an operand.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--no-such-option"}, std::vector<std::string>{"-q", "out.file"}}) {
        SCOPED_TRACE(arguments.front());
        const ToolRun run = RunTool(GetParam(), arguments);
        EXPECT_EQ(run.result.outcome, process::Outcome::Exited) << run.result.error;
        EXPECT_NE(run.result.exitCode, 0);
        EXPECT_NE(run.err.find(UsageLine()), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolUsageTest,
                         ::testing::Values("glimmerpad-render", "jobdump", "mkctable", "mkdemolabel",
                                           "mkfailurelabels", "mkprintpos", "mkqueue", "mkrobotimage",
                                           "prn-dump", "qlbdump", "qovas-print", "qovas-mklabel",
                                           "trundlebay-drive", "unit-job", "sim-robot", "sim-unit",
                                           "unit-rig", "scripted-user"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace brisquel

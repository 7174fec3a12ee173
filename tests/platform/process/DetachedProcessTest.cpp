/*
 * Starts children that live in a session of their own and follows them to their end, either by
 * polling the handle or, once the handle is gone, by asking the system for the process id. Waiting
 * loops stop after ten seconds, so a stuck child fails a test and does not hang it. The program
 * search is checked on a small tree of folders made for the test.
 */
#include "platform/process/DetachedProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/TempRoot.h"

namespace brisquel::process {
namespace {

Result WaitFor(DetachedProcess& child) {
    Result result;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!child.Poll(&result) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return result;
}

TEST(DetachedProcess, RunsInASessionOfItsOwnAndIsPolledToItsEnd) {
    auto child = DetachedProcess::Start({PROCESS_HELPER, {"exit", "7"}, {}});
    ASSERT_TRUE(child);
    EXPECT_GT(child->Pid(), 0);
    // Only a session's leader has its own id as session id. The check holds even if the child has
    // already ended, because its id stays in use until it is waited for.
    EXPECT_EQ(::getsid(child->Pid()), child->Pid());
    const Result result = WaitFor(*child);
    EXPECT_EQ(result.outcome, Outcome::Exited);
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_TRUE(child->Poll());  // nothing left to wait for
}

TEST(DetachedProcess, AReleasedChildIsReapedWhenItEnds) {
    pid_t pid = 0;
    {
        auto child = DetachedProcess::Start({PROCESS_HELPER, {"exit", "0"}, {}});
        ASSERT_TRUE(child);
        pid = child->Pid();
    }  // released
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // An ended child that was not waited for still answers signal 0, so this loop ends early only
    // once it is reaped.
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(::kill(pid, 0), 0);  // no zombie left
}

TEST(DetachedProcess, ProgramsThatCannotRunAreRefusedWithAReason) {
    Result failure;
    EXPECT_FALSE(DetachedProcess::Start({"relative/program", {}, {}}, &failure));
    EXPECT_EQ(failure.outcome, Outcome::StartFailed);
    EXPECT_FALSE(DetachedProcess::Start({PROCESS_HELPER, {std::string("a\0b", 3)}, {}}, &failure));
    EXPECT_FALSE(failure.error.empty());
}

TEST(FindProgram, SearchesTheAbsoluteFoldersOfThePath) {
    test::TempRoot root;
    const auto bin = root / "bin";
    const auto other = root / "other";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(other);
    std::ofstream(other / "tool") << "#!/bin/sh\n";
    ::chmod((other / "tool").c_str(), 0755);
    std::ofstream(bin / "tool") << "not executable";
    std::ofstream(bin / "data") << "";
    // The search has to pass over a relative folder, bin with its non-executable "tool", and an
    // empty entry before it finds the one in other.
    const std::string path = "relative:" + bin.string() + "::" + other.string();
    EXPECT_EQ(FindProgram("tool", path), other / "tool");
    EXPECT_EQ(FindProgram("data", path), std::nullopt);
    // other/tool does exist below this root; the slash in the name is what rules it out.
    EXPECT_EQ(FindProgram("other/tool", root.path().string()), std::nullopt);
    EXPECT_EQ(FindProgram("", path), std::nullopt);
}

}  // namespace
}  // namespace brisquel::process

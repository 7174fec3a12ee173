/*
 * Starts programs through Process, mainly /bin/sh scripts, and checks the reports that reach a
 * ProcessNotify. A test reads Id() before moving the runner into Process::run, because the pointer
 * is empty afterwards, and then blocks in WaitFor until that id has finished. The recorder files
 * reports by runner id under one mutex, so several runners can share it and reports may come from
 * another thread.
 */
#include "jobmanager/process/Process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace brisquel::jobmanager {
namespace {

// Records every report per runner, in order; the test waits for the ends.
class RecordingNotify final : public ProcessNotify {
public:
    struct Runner {
        std::vector<std::string> events;  // "handle", "line:<text>", "finished:<error>,<code>"
        pid_t pid = 0;
        bool finished = false;
    };

    void OnHandle(pid_t pid, std::uint64_t runner) override {
        std::lock_guard lock(mutex_);
        runners_[runner].events.push_back("handle");
        runners_[runner].pid = pid;
    }
    void OnLine(std::string_view line, std::uint64_t runner) override {
        std::lock_guard lock(mutex_);
        runners_[runner].events.push_back("line:" + std::string(line));
    }
    void OnFinished(int error, int exitCode, std::uint64_t runner) override {
        std::lock_guard lock(mutex_);
        runners_[runner].events.push_back("finished:" + std::to_string(error) + "," +
                                          std::to_string(exitCode));
        runners_[runner].finished = true;
        // The flag is set under the same mutex that WaitFor holds while testing it, so a wakeup
        // cannot slip in between its test and its wait.
        ended_.notify_all();
    }

    // Returns at once if the end was recorded before the call, since the predicate is tested
    // first. After 20 seconds the expectation fails, but the test goes on with whatever was
    // recorded, possibly an empty Runner that operator[] has just created. The result is a copy,
    // so it can be read without the lock.
    Runner WaitFor(std::uint64_t runner) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(
            ended_.wait_for(lock, std::chrono::seconds(20), [&] { return runners_[runner].finished; }));
        return runners_[runner];
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    std::map<std::uint64_t, Runner> runners_;
};

std::unique_ptr<Process> Shell(const std::string& script, const std::shared_ptr<RecordingNotify>& notify) {
    return std::make_unique<Process>("/bin/sh", std::vector<std::string>{"-c", script}, "", notify);
}

TEST(Process, ReportsHandleLinesAndEndInOrder) {
    const std::string longLine(3000, 'z');
    struct Case {
        std::string script;
        std::vector<std::string> lines;
        int exitCode;
    };
    // "\r\n" is one line end, while "\n\r" is two: in the third script "\n" ends "b" and the lone
    // "\r" ends an empty line before "c". Text without a line end is still reported, and standard
    // error arrives as ordinary lines here.
    const std::vector<Case> cases = {
        {"printf 'a\\r\\nb\\r\\n'; exit 3", {"a", "b"}, 3},
        {"printf x", {"x"}, 0},
        {"printf 'a\\r\\n\\r\\nb\\n\\rc'", {"a", "", "b", "", "c"}, 0},
        {"printf '%s\\n' " + longLine, {longLine}, 0},
        {"exit 0", {}, 0},
        {"echo to-error >&2; exit 1", {"to-error"}, 1},
    };
    for (const Case& c : cases) {
        auto notify = std::make_shared<RecordingNotify>();
        auto runner = Shell(c.script, notify);
        const std::uint64_t id = runner->Id();
        ASSERT_TRUE(Process::run(std::move(runner))) << c.script;
        const auto seen = notify->WaitFor(id);
        std::vector<std::string> expected = {"handle"};
        for (const auto& line : c.lines) expected.push_back("line:" + line);
        expected.push_back("finished:0," + std::to_string(c.exitCode));
        EXPECT_EQ(seen.events, expected) << c.script;
        EXPECT_GT(seen.pid, 0);
    }
}

TEST(Process, SeparatedErrorsStayOutOfTheLines) {
    auto notify = std::make_shared<RecordingNotify>();
    auto runner = Shell("echo out; echo err >&2", notify);
    // Shared with the callback, so the vector lives as long as either side needs it. It has no
    // lock; the test reads it after WaitFor returns.
    auto errors = std::make_shared<std::vector<std::string>>();
    runner->SeparateErrors([errors](std::string_view line) { errors->emplace_back(line); });
    const std::uint64_t id = runner->Id();
    ASSERT_TRUE(Process::run(std::move(runner)));
    EXPECT_EQ(notify->WaitFor(id).events, (std::vector<std::string>{"handle", "line:out", "finished:0,0"}));
    EXPECT_EQ(*errors, std::vector<std::string>{"err"});
}

TEST(Process, StartFailureReportsTheErrorWithoutAHandle) {
    auto notify = std::make_shared<RecordingNotify>();
    auto runner = std::make_unique<Process>("/nonexistent/program", std::vector<std::string>{}, "", notify);
    const std::uint64_t id = runner->Id();
    // A failed start returns false and still sends a finished report, with the errno value and
    // exit code -1, so a waiter is released.
    EXPECT_FALSE(Process::run(std::move(runner)));
    EXPECT_EQ(notify->WaitFor(id).events,
              std::vector<std::string>{"finished:" + std::to_string(ENOENT) + ",-1"});
}

TEST(Process, RunnersAtOnceKeepTheirIdsApart) {
    auto notify = std::make_shared<RecordingNotify>();
    // The sleep lets the second runner end first as a rule, yet the checks hold in either order
    // because the events are looked up by id.
    auto first = Shell("sleep 0.2; echo first", notify);
    auto second = Shell("echo second; exit 5", notify);
    const std::uint64_t a = first->Id(), b = second->Id();
    EXPECT_NE(a, b);
    EXPECT_NE(a, 0u);
    ASSERT_TRUE(Process::run(std::move(first)));
    ASSERT_TRUE(Process::run(std::move(second)));
    EXPECT_EQ(notify->WaitFor(b).events, (std::vector<std::string>{"handle", "line:second", "finished:0,5"}));
    EXPECT_EQ(notify->WaitFor(a).events, (std::vector<std::string>{"handle", "line:first", "finished:0,0"}));
}

}  // namespace
}  // namespace brisquel::jobmanager

// The trundlebay program as processes against the fake library: a later start hands its file
// to the first one, and the installed program runs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "jobmanager/jobs/JobFileFormat.h"
#include "tests/support/TempRoot.h"

// Starts the real program as child processes and follows it through exit codes and its trace file.
// SetUp describes the fake device in environment variables, which Spawn passes on through environ,
// and creates the empty trace file that turns tracing on. The tests then poll with WaitFor, since
// nothing else tells them how far a child has got. Children that have not been reaped stay in
// running_, and TearDown kills them, so code that reaps a child also has to take it off that list.
extern char** environ;

namespace brisquel::jobmanager {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty text, so polling may begin before there is anything
// to read.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the clock is read, so it is checked at least once, and once
    // more after the last sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("RONDELINECTRL_LIBRARY", FAKE_DEVICE_LIB, 1);
        // A child process has its own copy of the fake library, out of reach of handlers set in
        // the test, so its results travel as text: one unit with one drive.
        setenv("FAKE_DEVICE_RESULTS", "dllGetFirstPrinter=1,dllGetNextPrinter=1,dllGetDriveCount=1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fs::create_directories(DataFolder());
        std::ofstream(Trace()).flush();  // tracing on: the test reads what the program did
    }
    void TearDown() override {
        for (pid_t pid : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        unsetenv("FAKE_DEVICE_RESULTS");
        unsetenv("RONDELINECTRL_LIBRARY");
    }
    fs::path DataFolder() const { return root_.path() / "data" / "Brisquel" / "Trundlebay"; }
    fs::path Trace() const { return DataFolder() / "guidebug.txt"; }

    pid_t Spawn(const std::string& program, std::vector<std::string> arguments, const fs::path& folder) {
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into the strings of words, so words must not change from here until the
        // program has been started.
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Changes the folder in the child only, so a relative argument is resolved there while the
        // test's own working folder stays as it is.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = 0;
        const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0);
        running_.push_back(pid);
        return pid;
    }
    // The exit code of a start, nothing when it did not end in time.
    std::optional<int> Wait(pid_t pid, std::chrono::milliseconds timeout = 40s) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended,
        // which also reaps it. The pid may then be reused, so it is taken off running_ below.
        const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout);
        if (!ended) return std::nullopt;
        std::erase(running_, pid);
        // A death by signal is reported as 128 plus the signal number, so SIGKILL (9) gives 137
        // and cannot pass for a normal end with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Kill(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::erase(running_, pid);
    }
    bool WaitReady(std::size_t times) {
        return WaitFor(
            [&] { return Count(ReadAll(Trace()), "CSpindlecastDlg::OnInitDialog,done") >= times; });
    }

    test::TempRoot root_;
    std::vector<pid_t> running_;
};

TEST_F(ProgramTest, ALaterStartHandsItsFileToTheFirstAndEnds) {
    const fs::path jobs = root_.path() / "Jobs";
    fs::create_directories(jobs);
    JobRecord job = NewJobRecord();
    ASSERT_TRUE(SaveQueue(jobs / "Week 12.VKQ", std::vector<JobRecord>{job, job}));

    const pid_t first = Spawn(TRUNDLEBAY_PROGRAM, {}, root_.path());
    ASSERT_TRUE(WaitReady(1));

    // A relative path: the later start makes it absolute before it hands it over.
    const pid_t second = Spawn(TRUNDLEBAY_PROGRAM, {"Week 12.VKQ"}, jobs);
    EXPECT_EQ(Wait(second), 0);
    ASSERT_TRUE(
        WaitFor([&] { return ReadAll(Trace()).find("CSpindlecastDlg::LoadQueue") != std::string::npos; }));

    EXPECT_EQ(Count(ReadAll(Trace()), "CSpindlecastApp::InitInstance"),
              1u);  // the later start traces nothing

    // Without arguments: the first is raised, nothing is loaded.
    // A later start ends well only once the window has handled its text (the first answers
    // after its handler returned): the trace of the handling is complete.
    const pid_t third = Spawn(TRUNDLEBAY_PROGRAM, {}, root_.path());
    EXPECT_EQ(Wait(third), 0);
    ASSERT_TRUE(WaitFor([&] { return Count(ReadAll(Trace()), "CSpindlecastDlg::OnCopyData") == 2; }));
    const std::string trace = ReadAll(Trace());
    // Two hand-overs but one load: only the second start named a file, and its .VKQ ending takes
    // it to LoadQueue and not to LoadJob.
    EXPECT_EQ(Count(trace, "CSpindlecastDlg::LoadQueue"), 1u);
    EXPECT_EQ(Count(trace, "CSpindlecastDlg::LoadJob"), 0u);

    // After the first is killed, the next start runs as the first instance.
    Kill(first);
    const pid_t next = Spawn(TRUNDLEBAY_PROGRAM, {}, root_.path());
    EXPECT_TRUE(WaitReady(1));
    EXPECT_FALSE(Wait(next, 300ms).has_value());  // still running: it is the first instance now
}

TEST_F(ProgramTest, FiveStartsAtOnceMakeOneInstanceAndFourHandOvers) {
    std::vector<pid_t> starts;
    for (int i = 0; i < 5; ++i) {
        std::string file = "q";
        file += std::to_string(i);
        file += ".vkq";
        // The files q0.vkq to q4.vkq are not created; the test counts hand-overs, not loaded
        // queues.
        starts.push_back(Spawn(TRUNDLEBAY_PROGRAM, {file}, root_.path()));
    }
    // Kept outside the condition because the children end in different polling rounds and their
    // codes have to add up.
    std::vector<int> codes;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (pid_t pid : starts) {
                int status = 0;
                // A child reaped in an earlier round makes waitpid return -1, so no exit code is
                // counted twice.
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                    std::erase(running_, pid);
                }
            }
            // Four, not five: the start that became the first instance keeps running.
            return codes.size() == 4;
        },
        40s));
    EXPECT_EQ(codes, std::vector<int>(4, 0));
    EXPECT_EQ(running_.size(), 1u);  // the one first instance
    EXPECT_TRUE(WaitFor([&] { return Count(ReadAll(Trace()), "CSpindlecastDlg::OnCopyData") == 4; }));
}

TEST_F(ProgramTest, TheInstalledProgramStartsAndItsDesktopFileIsValid) {
    const fs::path prefix = root_.path() / "prefix";
    // Installs from the build tree into the temporary folder; the quotes keep paths with blanks
    // whole in the shell.
    const std::string install = std::string(CMAKE_COMMAND_PATH) + " --install \"" + BRISQUEL_TEST_BUILD_DIR +
                                "/jobmanager/app\" --prefix \"" + prefix.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);
    for (const char* file :
         {"bin/trundlebay", "share/applications/trundlebay.desktop", "share/mime/packages/trundlebay.xml",
          "share/icons/hicolor/scalable/apps/trundlebay.svg"})
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    // Checked first, so that a missing tool is not taken for an invalid desktop file.
    ASSERT_EQ(std::system("command -v desktop-file-validate > /dev/null"), 0)
        << "desktop-file-validate is missing: install the Debian package desktop-file-utils";
    const std::string validate =
        "desktop-file-validate \"" + (prefix / "share/applications/trundlebay.desktop").string() + "\"";
    EXPECT_EQ(std::system(validate.c_str()), 0);
    const pid_t program = Spawn((prefix / "bin/trundlebay").string(), {}, root_.path());
    EXPECT_TRUE(WaitReady(1));
    // No value means that it is still running after 300 ms, as a first instance should be;
    // TearDown ends it.
    EXPECT_FALSE(Wait(program, 300ms).has_value());
}

}  // namespace
}  // namespace brisquel::jobmanager

// The job manager is killed while its run's first label streams to the printer's port (the
// port stops reading for a few seconds just as the job starts there, so the kill finds it
// half-sent), and started again with a new job. The label cut off by the kill and any label
// queued behind it must not hold the port: the new job's labels reach the printer, every disc
// it makes is printed and in the output basket, and none fails for a label the printer never
// took.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/OneUnitRun.h"

namespace brisquel::test {
namespace {

class KilledMidLabelRun : public OneUnitRun {
protected:
    // A burn-and-print queue of `quantity` discs with the demo label.
    std::filesystem::path Queue(const std::string& name, int quantity) {
        const auto queue = work_ / (name + ".vkq");
        int status = -1;
        RunProgram(Bin() / "mkqueue",
                   {"--burn", MakeDataProject(work_ / name, 4, "KILLED").string(), "--label", label_.string(),
                    "--quantity", std::to_string(quantity), queue.string()},
                   &status);
        EXPECT_EQ(status, 0);
        return queue;
    }

    // Waits (up to kStateWait) for the printer daemon's log to tell of a job started on the port.
    bool ALabelStartedOnThePort() const {
        for (const auto until = std::chrono::steady_clock::now() + kStateWait;
             std::chrono::steady_clock::now() < until;) {
            if (ReadText(rig_->LogFolder() / "qovaslm.log").find(" started on the port") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

TEST_F(KilledMidLabelRun, TheJobStartedAgainPrintsEveryLabel) {
    StartUnit("", 6);
    process::ChildProcess killed;
    ASSERT_TRUE(
        killed.Start({Bin() / "trundlebay-drive", {"--queue", "1", Queue("killed", 2).string()}, {}}));
    const bool started = ALabelStartedOnThePort();
    // The port neither reads nor sends for a while: the label is half-way when the kill comes.
    if (started) {
        EXPECT_EQ(rig_->UnitRequest(0, "fault stall 6"), "{\"ok\":true}");
    }
    ::kill(killed.Pid(), SIGKILL);
    killed.Wait([](std::string_view) {});
    ASSERT_TRUE(started) << ReadText(rig_->LogFolder() / "qovaslm.log");

    const DriveRun run =
        DriveJobManager(Bin(), work_, {"--queue", "1", Queue("again", 2).string(), "--timeout", "600"});
    SCOPED_TRACE(ReadText(work_ / "drive.txt"));
    SCOPED_TRACE(ReadText(rig_->LogFolder() / "qovaslm.log"));
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.Status("1.1"), "Finished");
    const auto log = EventLogLines(machine_);
    for (const auto& line : log) {
        EXPECT_EQ(line.find("was not taken by the printer"), std::string::npos) << line;
        EXPECT_EQ(line.find(" failed: "), std::string::npos) << line;
    }
    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(state);
    int printed = 0;
    for (const UnitDisc& disc : Discs()) {
        if (disc.place != "output") continue;
        EXPECT_FALSE(disc.picture.empty()) << "disc " << disc.id;
        printed += disc.picture.empty() ? 0 : 1;
    }
    EXPECT_EQ(printed, 2);
}

}  // namespace
}  // namespace brisquel::test

// Labels cut on their way to the printer.
//
// The job manager is killed while its run's first label streams to the printer's port (the
// port stops reading for a few seconds just as the job starts there, so the kill finds it
// half-sent), and started again with a new job. The label cut off by the kill and any label
// queued behind it must not hold the port: the new job's labels reach the printer, every disc
// it makes is printed and in the output basket, and none fails for a label the printer never
// took.
//
// The raster filter of a run's first label is killed half-way through the label (as the
// spooler's user can kill its own filters): that disc fails with the reason, and the others
// are printed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/OneUnitRun.h"

namespace brisquel::test {
namespace {

class KilledMidLabelRun : public OneUnitRun {
protected:
    // A burn-and-print queue of `quantity` discs with `label` (the demo label when empty).
    std::filesystem::path Queue(const std::string& name, int quantity, std::filesystem::path label = {}) {
        const auto queue = work_ / (name + ".vkq");
        int status = -1;
        if (label.empty()) label = label_;
        RunProgram(Bin() / "mkqueue",
                   {"--burn", MakeDataProject(work_ / name, 4, "KILLED").string(), "--label", label.string(),
                    "--quantity", std::to_string(quantity), queue.string()},
                   &status);
        EXPECT_EQ(status, 0);
        return queue;
    }

    // The process of the rig's scheduler that runs `program` (a copy in the scheduler's own
    // folder, so no other scheduler's process is ever taken), waited for up to kStateWait.
    std::optional<pid_t> Running(const std::filesystem::path& program) const {
        for (const auto until = std::chrono::steady_clock::now() + kStateWait;
             std::chrono::steady_clock::now() < until;) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
                const std::string name = entry.path().filename().string();
                if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
                if (std::filesystem::read_symlink(entry.path() / "exe", ec) == program)
                    return std::stoi(name);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    // Whether the pipe `pid` writes its output to is full (so a writer is held there), waited
    // for up to kPipeWait while `pid` lives (the port's daemon gives a silent job a minute).
    static constexpr std::chrono::seconds kPipeWait{30};
    static bool OutputPipeFull(pid_t pid, int* mostQueued) {
        const std::string output = "/proc/" + std::to_string(pid) + "/fd/1";
        const int pipe = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (pipe < 0) return false;
        bool full = false;
        const int size = ::fcntl(pipe, F_GETPIPE_SZ);
        for (const auto until = std::chrono::steady_clock::now() + kPipeWait;
             !full && size > 0 && ::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < until;) {
            int queued = 0;
            // Less room than one of its pages is left: a writer is held there.
            full = ::ioctl(pipe, FIONREAD, &queued) == 0 && queued > size - 4096;
            *mostQueued = std::max(*mostQueued, queued);
            if (!full) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(pipe);
        return full;
    }

    // A picture of `side` x `side` pixels of noise (the same each time; a 24-bit BMP), as a
    // label the designer prints as the page's background: its printer stream is far larger
    // than what the pipes and sockets on its way hold.
    std::filesystem::path NoisePicture(int side) const {
        const std::uint32_t row = (static_cast<std::uint32_t>(side) * 3 + 3) & ~3u;
        const std::uint32_t pixels = row * static_cast<std::uint32_t>(side);
        std::string bmp(54 + pixels, '\0');
        const auto put = [&bmp](std::size_t at, std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<char>(value >> (8 * i));
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        put(2, 54 + pixels, 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, static_cast<std::uint32_t>(side), 4);
        put(22, static_cast<std::uint32_t>(side), 4);
        put(26, 1, 2);
        put(28, 24, 2);
        put(34, pixels, 4);
        std::uint32_t seed = 115;
        for (std::size_t at = 54; at < bmp.size(); ++at) {
            seed = seed * 1664525u + 1013904223u;
            bmp[at] = static_cast<char>(seed >> 24);
        }
        const auto path = work_ / "noise.bmp";
        std::ofstream(path, std::ios::binary) << bmp;
        return path;
    }

    // Waits (up to kStateWait, or until `over`) for the printer daemon's log to tell of a job
    // started on the port.
    bool ALabelStartedOnThePort(const std::atomic<bool>* over = nullptr) const {
        for (const auto until = std::chrono::steady_clock::now() + kStateWait;
             std::chrono::steady_clock::now() < until && !(over && *over);) {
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

// The first label's backend is stopped as its job starts on the port, so that its filter fills
// the pipe between them and waits there, half-way through the label; the filter is killed
// then, and the backend goes on with what it got. The printer's daemon ends that document at
// the printer as one cut short and says so: the disc fails with that reason, in the row's
// count and the event log, and goes unprinted to the eject ramp, and what the printer held of
// the label is dropped. The cut label is a print of its own at the printer, so the next label
// is never decoded with it: the run's other discs get the whole label each, in the output
// basket, and the printer's one complaint is about the cut label alone.
TEST_F(KilledMidLabelRun, AFilterKilledMidLabelFailsThatDiscAlone) {
    StartUnit("", 3);
    rig_->AcceptUnitError("printer: job of ");  // what the printer made of the cut label: counted below
    const auto queue = Queue("cut", 3, NoisePicture(1000));
    const auto programs = std::filesystem::path(rig_->CupsServer()).parent_path() / "programs";
    DriveRun run;
    std::atomic<bool> over{false};
    std::thread drive([&] {
        run = DriveJobManager(Bin(), work_, {"--queue", "1", queue.string(), "--timeout", "600"});
        over = true;
    });
    const bool started = ALabelStartedOnThePort(&over);
    const std::optional<pid_t> backend = started ? Running(programs / "qovas") : std::nullopt;
    if (backend) ::kill(*backend, SIGSTOP);
    const std::optional<pid_t> filter = backend ? Running(programs / "rastertoqovas") : std::nullopt;
    int mostQueued = 0;
    const bool cutHalfWay = filter && OutputPipeFull(*filter, &mostQueued);
    if (cutHalfWay) ::kill(*filter, SIGKILL);
    if (backend) ::kill(*backend, SIGCONT);
    drive.join();
    SCOPED_TRACE(ReadText(work_ / "drive.txt"));
    SCOPED_TRACE(ReadText(rig_->LogFolder() / "qovaslm.log"));
    ASSERT_TRUE(backend) << "no label's backend ran";
    ASSERT_TRUE(cutHalfWay) << "the label's filter was not held half-way ("
                            << (filter ? "it ran" : "not found") << ", at most " << mostQueued
                            << " bytes in its output pipe)";

    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.Status("1.1"), "Finished, 1 discs failed");
    std::vector<std::string> failed;
    for (const auto& line : EventLogLines(machine_))
        if (line.find(" failed: ") != std::string::npos) failed.push_back(line);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("Disc 1 failed: its label (print job "), std::string::npos) << failed[0];
    EXPECT_NE(
        failed[0].find("was cut short on its way to the printer: the printer's daemon ended its document "
                       "before the label's end."),
        std::string::npos)
        << failed[0];
    // What the printer made of the cut label, decoded as a print of its own (its last swath
    // completed with zeros): at most that one complaint. Decoded with the next label's data,
    // it would spoil that label too.
    std::vector<std::string> complaints;
    for (const std::string& list : rig_->UnitErrors())
        for (std::size_t at = list.find("printer: job of "); at != std::string::npos;
             at = list.find("printer: job of ", at + 1))
            complaints.push_back(list.substr(at, list.find('"', at) - at));
    EXPECT_LE(complaints.size(), 1u) << testing::PrintToString(complaints);
    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(state);
    // Every disc is out of the unit: the good ones printed in the output basket, the failed one
    // unprinted on the eject ramp. The discs counted good are the labels printed.
    int output = 0, printed = 0, ramp = 0;
    for (const UnitDisc& disc : Discs()) {
        if (disc.place == "ramp") {
            ++ramp;
            EXPECT_TRUE(disc.picture.empty()) << "disc " << disc.id;
        }
        if (disc.place != "output") continue;
        ++output;
        printed += disc.picture.empty() ? 0 : 1;
    }
    EXPECT_EQ(ramp, 1);
    EXPECT_EQ(output, 2);
    EXPECT_EQ(printed, 2);
    // The labels printed are whole: the same picture on each, none with the cut label's data.
    std::vector<std::string> pictures;
    for (const UnitDisc& disc : Discs())
        if (disc.place == "output" && !disc.picture.empty()) pictures.push_back(ReadText(disc.picture));
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the two printed labels differ";
}

}  // namespace
}  // namespace brisquel::test

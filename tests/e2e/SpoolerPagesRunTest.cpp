// Another user's pages, sent with lp to the unit's queue before and during a root burn-and-print
// run, cost the run almost nothing, end to end on the virtual unit (sim-unit, the private
// scheduler with the queue's filter and backend, the printer's daemon, the job manager driven
// by trundlebay-drive). Each case runs first alone on a unit of its own, then again on a fresh
// unit with the same label while nobody prints:
// - one disc; a page 0.2 s, or 1 s, before the moment the run alone reached GO: the run takes
//   the printer while the page is on its way (its filter asks the daemon for its job's start),
//   and that job, cancelled or kept at the spooler, must not keep the queue from the label;
// - three discs; a page once disc 1's label is printed: it reaches the spooler between labels;
// - three discs; a page of the highest priority (lp -q 100) every 4 s from GO until the last
//   disc's label has printed: the spooler would start each before the run's next label.
// Each run must end "Finished" with no disc failed, every disc in the output basket carrying
// the label the run alone printed on it, within twice its time alone and 30 s, and each of
// nobody's pages must be named in the event log (cancelled as it was on its way when the run
// began, or kept at the spooler for after the run).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/SpoolerPages.h"
#include "tests/e2e/TimedDrive.h"

namespace brisquel::test::spoolerpages {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;
constexpr auto kSlack = 30s;

enum class When { BeforeGo, AfterTheFirstLabel, EveryFourSecondsFromGo };

struct PagesCase {
    const char* name;
    int discs;
    When when;
    std::chrono::milliseconds lead;  // BeforeGo: how long before GO the page goes
    int priority;                    // 0: the queue's default
};

void PrintTo(const PagesCase& c, std::ostream* os) {
    *os << c.name;
}

class SpoolerPagesRun : public OneUnitRun, public ::testing::WithParamInterface<PagesCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to print as another user";
    }

    // A burn-and-print queue of `discs` discs of a small data project with the demo label.
    std::filesystem::path Queue(int discs) const {
        const auto queue = work_ / "pages.vkq";
        int status = -1;
        RunProgram(Bin() / "mkqueue",
                   {"--burn", MakeDataProject(work_ / "project", 4, "PAGES").string(), "--label",
                    label_.string(), "--quantity", std::to_string(discs), queue.string()},
                   &status);
        EXPECT_EQ(status, 0);
        return queue;
    }

    // Drives `queue` through the job manager (outside prints refused, as the site's setting);
    // `beside` runs on this thread meanwhile.
    TimedRun Drive(const std::filesystem::path& queue, const std::function<void(const DriveWatch&)>& beside) {
        return DriveTimed(Bin(), work_, queue, beside);
    }

    // The pictures of the discs in the output basket, by disc; an unprinted disc's is empty.
    std::vector<std::string> OutputPictures() const {
        std::vector<UnitDisc> output = Baskets().output;
        std::sort(output.begin(), output.end(),
                  [](const UnitDisc& a, const UnitDisc& b) { return a.id < b.id; });
        std::vector<std::string> pictures;
        for (const UnitDisc& disc : output)
            pictures.push_back(disc.picture.empty() ? std::string() : ReadText(disc.picture));
        return pictures;
    }

    int Printed() const {
        const auto discs = Discs();
        return static_cast<int>(
            std::count_if(discs.begin(), discs.end(), [](const UnitDisc& d) { return !d.picture.empty(); }));
    }

    std::string EventLog() const {
        std::string text;
        for (const std::string& line : EventLogLines(machine_)) text += line + "\n";
        return text;
    }
};

TEST_P(SpoolerPagesRun, CostTheRunNothingAndAreAccountedFor) {
    const PagesCase& c = GetParam();

    StartUnit("", c.discs);
    const TimedRun alone = Drive(Queue(c.discs), {});
    ASSERT_EQ(alone.drive.status, 0) << ReadText(work_ / "drive.txt");
    ASSERT_EQ(alone.drive.Status("1.1"), "Finished") << ReadText(work_ / "drive.txt");
    const std::vector<std::string> pictures = OutputPictures();
    ASSERT_EQ(pictures.size(), static_cast<std::size_t>(c.discs));
    for (const std::string& picture : pictures)
        ASSERT_FALSE(picture.empty()) << "the run alone left a disc bare";
    const std::string aloneLog = EventLog();
    const std::string aloneDaemonLog = ReadText(rig_->LogFolder() / "qovaslm.log");

    StartUnit("", c.discs);
    const auto queue = Queue(c.discs);
    const SpoolerPages nobody(work_ / "nobody", kNobody, kNobody);
    std::mutex mutex;
    std::vector<int> pages;
    int unsent = 0;
    const auto send = [&] {
        const std::optional<int> job = nobody.Print(rig_->Queue(), c.priority);
        std::lock_guard lock(mutex);
        if (job)
            pages.push_back(*job);
        else
            ++unsent;
    };
    const TimedRun run = Drive(queue, [&](const DriveWatch& watch) {
        switch (c.when) {
            case When::BeforeGo: {
                const auto at = watch.launched + (alone.go - alone.launched) - c.lead;
                while (!watch.went && !watch.ended && Clock::now() < at) std::this_thread::sleep_for(5ms);
                if (!watch.ended) send();
                break;
            }
            case When::AfterTheFirstLabel:
                while (!watch.ended && Printed() < 1) std::this_thread::sleep_for(20ms);
                if (!watch.ended) send();
                break;
            case When::EveryFourSecondsFromGo:
                // Until the last disc's label has printed: a page sent after that may reach the
                // spooler once the run has let the printer go, an outside print after the run
                // that the run does not name.
                while (!watch.went && !watch.ended) std::this_thread::sleep_for(5ms);
                for (auto next = Clock::now(); !watch.ended && Printed() < c.discs; next += 4s) {
                    send();
                    while (!watch.ended && Printed() < c.discs && Clock::now() < next + 4s)
                        std::this_thread::sleep_for(20ms);
                }
                break;
        }
    });
    const std::string log = EventLog();
    SCOPED_TRACE(ReadText(work_ / "drive.txt"));
    SCOPED_TRACE(log);
    SCOPED_TRACE(ReadText(rig_->LogFolder() / "qovaslm.log"));
    std::printf("%s: %zu pages of nobody's; the run %.1f s from GO (alone %.1f s)\n", c.name, pages.size(),
                run.FromGo().count(), alone.FromGo().count());

    ASSERT_EQ(unsent, 0) << "lp did not take nobody's page";
    ASSERT_FALSE(pages.empty()) << "no page of nobody's was sent during the run";
    EXPECT_EQ(run.drive.status, 0);
    EXPECT_EQ(run.drive.Status("1.1"), "Finished");
    EXPECT_EQ(OutputPictures(), pictures) << "the discs in the output basket do not carry the run's labels";
    EXPECT_LE(run.FromGo(), 2 * alone.FromGo() + kSlack);
    // Each of nobody's pages is named: cancelled on its way as the run began, or kept at the
    // spooler for after the run.
    for (const int page : pages)
        EXPECT_NE(log.find("Print job " + std::to_string(page) + " (\""), std::string::npos)
            << "nobody's page (print job " << page << ") is not named in the event log";
    // The run alone, which nobody touched, logs no refusal of anyone's request, and says
    // nothing of prints from elsewhere: its daemon had just started and asked the printer.
    EXPECT_EQ(aloneDaemonLog.find("refused"), std::string::npos) << aloneDaemonLog;
    EXPECT_EQ(aloneLog.find("something from elsewhere"), std::string::npos) << aloneLog;
}

INSTANTIATE_TEST_SUITE_P(
    Nobody, SpoolerPagesRun,
    ::testing::Values(PagesCase{"APageTwoTenthsOfASecondBeforeGo", 1, When::BeforeGo, 200ms, 0},
                      PagesCase{"APageOneSecondBeforeGo", 1, When::BeforeGo, 1000ms, 0},
                      PagesCase{"APageOnceDiscOnesLabelIsPrinted", 3, When::AfterTheFirstLabel, 0ms, 0},
                      PagesCase{"PagesOfTheHighestPriorityEveryFourSeconds", 3, When::EveryFourSecondsFromGo,
                                0ms, 100}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisquel::test::spoolerpages

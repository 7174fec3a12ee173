/*
 * Exercises LabelHandOff with a shell script as the label designer, a private cupsd as the spooler
 * and a thread as the printer daemon. SendPrint takes one of two routes: a printer file goes
 * through CPrinter to the spooler, and another label starts the designer, which must name its job
 * on standard output as JOBID=n. Either way the job number ends up in LastLabelJob and a success
 * raises PrintsSent, and CheckPrint later asks the spooler about that number. While a claim on the
 * printer is held, PrintSent also tells the daemon the job.
 */
#include "devicectl/printer/LabelHandOff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "driver/plugins/common/PortClaimMessage.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "platform/settings/Key.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::devicectl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A missing file gives an empty list and no error, so a designer that did not run shows up as a
// failed comparison. An argument with a line break in it would come back as two entries.
std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A stand-in for the designer: a script that records its arguments and working folder, then
// does what the test asks.
class LabelHandOffTest : public ::testing::Test {
protected:
    void Designer(const std::string& body) {
        const fs::path program = root_ / "bin" / "glimmerpad";
        fs::create_directories(program.parent_path());
        // The stream closes at the end of the statement; Linux refuses to execute a file that is
        // still open for writing. The script uses printf with a fixed format because echo may take
        // an argument such as "-PRINTER" for options.
        std::ofstream(program) << "#!/bin/sh\n"
                               << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                               << (root_ / "args").string() << "\"\npwd > \"" << (root_ / "cwd").string()
                               << "\"\n"
                               << body << "\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    // The default limit is far above what the quick scripts need, and nullopt leaves the limit to
    // the machine settings. The log callback holds this, so a LabelHandOff must not outlive the
    // fixture.
    DesignerRun Run(std::optional<std::chrono::milliseconds> limit = 20s) {
        DesignerRun run{root_ / "bin" / "glimmerpad", root_ / "bin", limit,
                        [this](std::string_view line) { log_.emplace_back(line); }};
        return run;
    }

    test::TempRoot root_;
    std::vector<std::string> log_;
    // Has no spooler to reach, so a success in these tests can come from the designer alone.
    CPrinter printer_{std::make_shared<spooler::CupsSpooler>("/nonexistent.sock")};
};

TEST_F(LabelHandOffTest, TheDesignersAnswer) {
    struct Case {
        const char* body;
        int result, lastJob;
    };
    // Success needs exit code 0 and exactly one usable JOBID line. Exit codes 1 to 3 become -1 to
    // -3 and win over a printed id, as "echo JOBID=8; exit 3" shows; exit code 9 and death by a
    // signal give -1. A clean exit without a usable id gives -2: none at all, two of them, zero,
    // trailing text, or 99999999999, which is above the 2,147,483,647 a 32-bit int can hold.
    const Case cases[] = {
        {"echo JOBID=7", 1, 7},
        {"echo starting; echo JOBID=12; echo done", 1, 12},
        {"exit 1", 0, -1},
        {"exit 2", 0, -2},
        {"echo JOBID=8; exit 3", 0, -3},
        {"exit 9", 0, -1},
        {"true", 0, -2},
        {"echo JOBID=7; echo JOBID=7", 0, -2},
        {"echo JOBID=0", 0, -2},
        {"echo JOBID=7x", 0, -2},
        {"echo JOBID=99999999999", 0, -2},
        {"echo JOBID=5 >&2; echo JOBID=6", 1, 6},
        {"kill -KILL $$", 0, -1},
    };
    for (const Case& c : cases) {
        Designer(c.body);
        // A fresh object for each case starts its count at 0, which is why PrintsSent can be
        // compared with the result of 0 or 1.
        LabelHandOff handOff(printer_, Run());
        EXPECT_EQ(handOff.SendPrint("disc1", root_ / "label.qlb"), c.result) << c.body;
        EXPECT_EQ(handOff.LastLabelJob(), c.lastJob) << c.body;
        EXPECT_EQ(handOff.PrintsSent(), c.result) << c.body;
    }
    // Standard error went to the log, not into the job id.
    EXPECT_NE(std::find(log_.begin(), log_.end(), "glimmerpad: JOBID=5"), log_.end());
}

TEST_F(LabelHandOffTest, ArgumentsAndFolderAsTheyStand) {
    Designer("echo JOBID=3");
    LabelHandOff handOff(printer_, Run());
    // Spaces, quotes and the upper-case ending must reach the designer unchanged, as one argument.
    // The label itself is not created, so the hand-off cannot depend on its existence.
    const fs::path label = root_ / "My Labels" / "Disc \"One\" Label.QLB";
    ASSERT_EQ(handOff.SendPrint("Disc Printer", label), 1);
    EXPECT_EQ(ReadLines(root_ / "args"),
              (std::vector<std::string>{"-PRINTER", "Disc Printer", "-PRINT", label.string()}));
    EXPECT_EQ(ReadLines(root_ / "cwd"), std::vector<std::string>{(root_ / "bin").string()});
    EXPECT_EQ(handOff.PrintsSent(), 1);
    ASSERT_EQ(handOff.SendPrint("Disc Printer", label), 1);
    EXPECT_EQ(handOff.PrintsSent(), 2);
}

// The output is far larger than a Linux pipe holds by default (64 KiB). A hand-off that waited for
// the exit before reading would leave the script blocked in its write, and the job line comes
// last, so reading must go on to the end.
TEST_F(LabelHandOffTest, AMegabyteOfOutputIsDrained) {
    Designer(
        "i=0; while [ $i -lt 16384 ]; do echo "
        "0123456789012345678901234567890123456789012345678901234567890123456789; i=$((i+1)); done; "
        "echo JOBID=41");
    LabelHandOff handOff(printer_, Run());
    EXPECT_EQ(handOff.SendPrint("disc1", root_ / "label.qlb"), 1);
    EXPECT_EQ(handOff.LastLabelJob(), 41);
}

TEST_F(LabelHandOffTest, ADesignerThatNeverEndsIsStoppedAtTheLimit) {
    // The exec puts sleep in the shell's own process, so stopping that process leaves no child
    // behind. JOBID=4 is printed before the limit strikes and must not count: the last job becomes
    // 0, which differs from the negative values of a failed designer.
    Designer("echo JOBID=4; exec sleep 1000");
    LabelHandOff handOff(printer_, Run(300ms));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handOff.SendPrint("disc1", root_ / "label.qlb"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(handOff.LastLabelJob(), 0);
    EXPECT_EQ(handOff.PrintsSent(), 0);
}

TEST_F(LabelHandOffTest, TheLimitComesFromTheMachineSettings) {
    // Asked before the value is written, to see the default of 120 seconds. The stored number is
    // in seconds too: 1 gives 1s.
    EXPECT_EQ(DesignerTimeLimit(), 120s);
    settings::Key key(settings::Hive::Machine, "Software\\Torvane\\RondelineCtrl");
    ASSERT_TRUE(key.SetDword("DesignerTimeLimit", 1));
    EXPECT_EQ(DesignerTimeLimit(), 1s);
    Designer("exec sleep 1000");
    // With no limit in the run, the stored second applies. Under the default the sleep would go on
    // for 120 seconds and miss the bound of 10 below.
    LabelHandOff handOff(printer_, Run(std::nullopt));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handOff.SendPrint("disc1", root_ / "label.qlb"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(LabelHandOffTest, ADesignerThatCannotStart) {
    // Designer was not called, so there is no program to start. That gives -1 and a line in the
    // log.
    LabelHandOff handOff(printer_, Run());
    EXPECT_EQ(handOff.SendPrint("disc1", root_ / "label.qlb"), 0);
    EXPECT_EQ(handOff.LastLabelJob(), -1);
    EXPECT_FALSE(log_.empty());
}

TEST_F(LabelHandOffTest, PrinterFilesAreKnownByTheirEnding) {
    // Case does not matter, and just the end of the file name counts, not a folder such as
    // "/x.prn/a". The bare ".prn" is a printer file too, although std::filesystem sees no
    // extension in it, so path::extension alone would miss it.
    const std::map<std::string, bool> cases = {
        {"a.prn", true},   {"A.PRN", true}, {"/x/b.Prn", true}, {".prn", true},      {"a.prn.qlb", false},
        {"a.prnx", false}, {"aprn", false}, {"a.qlb", false},   {"/x.prn/a", false}, {"prn", false},
    };
    for (const auto& [name, printerFile] : cases)
        EXPECT_EQ(LabelHandOff::IsPrinterFile(name), printerFile) << name;
}

TEST_F(LabelHandOffTest, CountersAreSafeAcrossThreads) {
    LabelHandOff handOff(printer_, Run());
    EXPECT_EQ(handOff.PrintsSent(), 0);
    EXPECT_EQ(handOff.LastLabelJob(), -1);
    EXPECT_EQ(handOff.PrintSent(12), 12);
    EXPECT_EQ(handOff.LastLabelJob(), 12);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                handOff.PrintSent(i + 1);
                handOff.AddPrintsSent(-1);
                handOff.AddPrintsSent(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    // One label before the threads plus 4 x 1000 inside them; the -1 and +1 in each round cancel
    // out. A lost update would shift the sum. The last job depends on which thread finishes last,
    // so it is not checked.
    EXPECT_EQ(handOff.PrintsSent(), 4001);
}

// BeginRun does not forget earlier jobs but moves them to another owner: job 5 goes from ThisRun
// to EarlierRun, while job 6 belongs to nobody until it is sent.
TEST_F(LabelHandOffTest, ALabelIsKnownByItsJobAsThisRunsOrAnEarlierRuns) {
    LabelHandOff handOff(printer_, Run());
    using Owner = LabelHandOff::Owner;
    handOff.BeginRun();
    handOff.PrintSent(5);
    EXPECT_EQ(handOff.LabelOwner(5), Owner::ThisRun);
    EXPECT_EQ(handOff.LabelOwner(6), Owner::None);
    handOff.BeginRun();
    handOff.PrintSent(6);
    EXPECT_EQ(handOff.LabelOwner(5), Owner::EarlierRun);
    EXPECT_EQ(handOff.LabelOwner(6), Owner::ThisRun);
}

// The printer daemon's claim socket, played by the test: while the run holds the printer,
// each label's job is named to it as the label is handed off, and the hold ends with a release.
TEST_F(LabelHandOffTest, WhileARunHoldsThePrinterEachLabelIsNamedToTheDaemon) {
    constexpr const char* kPort = "qovas:/tmp/held-printer.sock";
    fs::create_directories(driver::ClaimSocketPath(kPort).parent_path());
    // The socket has to listen before Take connects, so it is opened here and not inside the
    // thread.
    auto listener = ipc::SeqPacketListener::Listen(driver::ClaimSocketPath(kPort), 0600);
    ASSERT_TRUE(listener);
    std::vector<driver::ClaimMessage> heard;
    // Waits at most 10 seconds for a client or a message and then ends, so a hand-off that stays
    // silent fails the test instead of hanging it at the join.
    std::thread daemon([&] {
        auto client = listener->Accept(10s);
        if (!client) return;
        for (;;) {
            const auto bytes = client->Receive(16, 10s);
            if (!bytes) return;
            const auto message = driver::ParseClaimMessage(*bytes);
            if (!message) return;
            heard.push_back(*message);
            // Returns the id of the request and answers 1 for job 9 and 0 for other values. That
            // is why Feed(9) reports fed and Withdraw(4) gives false, an answer from the daemon,
            // as opposed to nullopt, which means there was none.
            client->Send(
                driver::EncodeClaimMessage({driver::kClaimOk, message->value == 9 ? 1u : 0u, message->id}));
        }
    });
    LabelHandOff handOff(printer_, Run());
    const auto taking = handOff.Claim().Take(kPort);
    ASSERT_TRUE(taking.Taken()) << taking.why;
    EXPECT_EQ(handOff.PrintSent(9), 9);
    const auto feed = handOff.Claim().Feed(9);
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->fed);
    EXPECT_EQ(handOff.Claim().Withdraw(4), std::optional<bool>(false));
    handOff.Claim().Release();
    EXPECT_FALSE(handOff.Claim().Holding());
    EXPECT_EQ(handOff.Claim().Feed(9), std::nullopt);  // no hold: nothing can be told
    // The thread fills heard without a lock, so it must have ended before the list is read.
    daemon.join();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> said;
    for (const auto& message : heard) said.emplace_back(message.code, message.value);
    // In order: Take, PrintSent(9), Feed(9), Withdraw(4) and Release. The Feed after the release
    // adds no sixth entry.
    EXPECT_EQ(said,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {2, 9}, {3, 9}, {4, 4}, {5, 0}}));
}

// A missing daemon is an outcome of its own with a reason in words, and it must not stop the
// labels: PrintSent still returns its job, and Feed has nobody to ask.
TEST_F(LabelHandOffTest, NoDaemonNoHold) {
    LabelHandOff handOff(printer_, Run());
    const auto taking = handOff.Claim().Take("qovas:/tmp/nobody-here.sock");
    EXPECT_EQ(taking.outcome, PrinterClaim::Outcome::NoDaemon);
    EXPECT_NE(taking.why.find("has no claim socket"), std::string::npos) << taking.why;
    EXPECT_EQ(handOff.PrintSent(3), 3);  // the label goes as before
    EXPECT_EQ(handOff.Claim().Feed(3), std::nullopt);
}

// The program in a bin folder beside lib is chosen if it exists there; otherwise the path falls
// back to the library's own folder, even if nothing is there yet, as in the build/bin and
// other/lib cases. The inputs end in a slash, for which parent_path merely drops the slash, so the
// rule must allow for that.
TEST(DesignerProgram, FoundByTheLayoutRule) {
    test::TempRoot root;
    fs::create_directories(root / "usr/lib");
    fs::create_directories(root / "usr/bin");
    std::ofstream(root / "usr/bin/glimmerpad") << "";
    EXPECT_EQ(DefaultDesignerProgram(root / "usr/lib/"), root / "usr/bin/glimmerpad");
    fs::create_directories(root / "build/bin");
    EXPECT_EQ(DefaultDesignerProgram(root / "build/bin/"), root / "build/bin/glimmerpad");
    fs::create_directories(root / "other/lib");
    EXPECT_EQ(DefaultDesignerProgram(root / "other/lib/"), root / "other/lib/glimmerpad");
}

TEST(DesignerProgram, TheLibrarysRunStartsInItsFolder) {
    test::TempRoot root;
    CMyRondelinectrlApp app;
    const DesignerRun run = DefaultDesignerRun(app);
    EXPECT_EQ(run.program, DefaultDesignerProgram(app.ModuleFolder()));
    EXPECT_EQ(run.folder, app.ModuleFolder());
    // Left unset on purpose of the rule tested above: without a limit in the run, the machine
    // settings decide.
    EXPECT_FALSE(run.timeLimit);
    EXPECT_TRUE(run.log);
}

// Printer files go to the spooler, everything else to the designer; CheckPrint follows the
// last label job at the spooler.
class LabelHandOffSpoolerTest : public LabelHandOffTest {
protected:
    void SetUp() override {
        if (!cupsd_.Running()) GTEST_SKIP() << cupsd_.error();
        ASSERT_TRUE(cupsd_.AddPrinter("disc1")) << cupsd_.error();
        printer_.SetName("disc1");
    }
    test::PrivateCupsd cupsd_;
    std::shared_ptr<spooler::CupsSpooler> spooler_ = std::make_shared<spooler::CupsSpooler>(cupsd_.Server());
    // Hides the member of the same name in the base, which has no spooler. The tests of this class
    // therefore pass this one to LabelHandOff.
    CPrinter printer_{spooler_};
};

TEST_F(LabelHandOffSpoolerTest, PrinterFilesGoToTheSpoolerAndCheckPrintFollowsThem) {
    // The marker file shows whether the designer ran, and 77 is a job number that the private
    // spooler has not given out.
    Designer("touch \"" + (root_ / "designer-ran").string() + "\"; echo JOBID=77");
    LabelHandOff handOff(printer_, Run());
    std::ofstream(root_ / "A.PRN") << "\x1b\x23\x00\x10\x00\x00\x00\x33";
    ASSERT_EQ(handOff.SendPrint("disc1", root_ / "A.PRN"), 1);
    EXPECT_FALSE(fs::exists(root_ / "designer-ran"));
    const int job = handOff.LastLabelJob();
    EXPECT_GT(job, 0);
    EXPECT_EQ(handOff.CheckPrint(), 1);  // queued on a stopped queue
    ASSERT_TRUE(spooler_->HoldJob(job));
    EXPECT_EQ(handOff.CheckPrint(), 1);
    ASSERT_TRUE(spooler_->CancelJob(job));
    // A canceled job has the word 256, which counts as ended, so CheckPrint changes from 1 to 0.
    EXPECT_EQ(handOff.CheckPrint(), 0);

    std::ofstream(root_ / "a.prn.qlb") << "label";
    ASSERT_EQ(handOff.SendPrint("disc1", root_ / "a.prn.qlb"), 1);
    EXPECT_TRUE(fs::exists(root_ / "designer-ran"));
    EXPECT_EQ(handOff.LastLabelJob(), 77);
    EXPECT_EQ(handOff.PrintsSent(), 2);
    EXPECT_EQ(handOff.CheckPrint(), 0);  // a job the spooler does not know has ended

    // A failed hand-off replaces the last job, 77, with -1 but leaves the count of sent prints at
    // 2.
    EXPECT_EQ(handOff.SendPrint("disc1", root_ / "missing.prn"), 0);
    EXPECT_EQ(handOff.LastLabelJob(), -1);
    EXPECT_EQ(handOff.PrintsSent(), 2);

    // While the spooler cannot be asked, the label still counts as waiting.
    CPrinter nowhere(std::make_shared<spooler::CupsSpooler>((root_ / "none.sock").string()));
    LabelHandOff cutOff(nowhere, Run());
    // This job was canceled above, and a spooler that could be reached would report it as ended.
    // The dead socket gives -1 instead, which does not count as an end, so the result is 1.
    cutOff.PrintSent(job);
    EXPECT_EQ(cutOff.CheckPrint(), 1);
}

}  // namespace
}  // namespace brisquel::devicectl

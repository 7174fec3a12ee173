// While a root burn-and-print run holds the printer, no other user's byte reaches it: end to
// end on the virtual unit (sim-unit, the private scheduler, the printer's daemon, the job
// manager driven by trundlebay-drive). The spooler's user lp and an ordinary user send the
// port's requests on its pipe socket every 30 ms from the moment the run's label shows as a
// spooler job until its disc is printed: a raw write of an empty print job (which a printer
// holds as a job and prints on the next disc it is given, in place of the label), a
// transaction setting the printer's state to "cover open", a read taking the printer's queued
// answers. Each is answered busy and named in the daemon's log, and the run finishes with its
// label on its disc. And lp, holding the claim socket before the run, is refused the claim and
// costs the run nothing.
#include <gtest/gtest.h>

#include <pwd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/PortClaimMessage.h"
#include "tests/driver/plugins/monitor/ClaimClient.h"
#include "tests/e2e/OneSourceJobs.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/PortRequests.h"

namespace brisquel::test {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPeriod = 30ms;
// Spares beyond the one disc: a disc failed for a disturbed label is made again on the next.
constexpr int kBlanks = 3;

struct User {
    uid_t uid = 0;
    gid_t gid = 0;
};

// A user of the system by name (looked up once: the next look-up reuses the record).
std::optional<User> Named(const char* name) {
    const passwd* record = ::getpwnam(name);
    if (record == nullptr) return std::nullopt;
    return User{record->pw_uid, record->pw_gid};
}

struct AttackCase {
    const char* name;
    const char* user;  // "lp", or "nobody": an ordinary user the queue lets print
    std::vector<std::uint8_t> (*request)();
};

void PrintTo(const AttackCase& c, std::ostream* os) {
    *os << c.name;
}

class PortGateRun : public OneUnitRun {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    }

    // A burn-and-print queue of one disc with the demo label.
    std::filesystem::path Queue() const { return OneDiscBurnAndPrintQueue(work_, label_, "PORT_GATE"); }

    DriveRun Drive(const std::filesystem::path& queue) const {
        return DriveJobManager(Bin(), work_, {"--queue", "1", queue.string(), "--timeout", "600"});
    }

    std::filesystem::path PipeSocket() const {
        return driver::PipeClient::SocketPath("qovas://usb/" + rig_->Units().at(0).serial);
    }

    std::string DaemonLog() const { return ReadText(rig_->LogFolder() / "qovaslm.log"); }

    // The daemon's log lines that hold every one of `parts`.
    std::vector<std::string> DaemonLines(const std::vector<std::string>& parts) const {
        std::vector<std::string> lines;
        std::istringstream log(DaemonLog());
        for (std::string line; std::getline(log, line);)
            if (std::all_of(parts.begin(), parts.end(),
                            [&](const std::string& part) { return line.find(part) != std::string::npos; }))
                lines.push_back(line);
        return lines;
    }

    // The run's one disc: in the output basket with a label printed on it; and nothing else
    // printed (every picture the printer made is of a disc in the output basket), nothing the
    // printer could not decode.
    void ExpectTheLabelOnItsDisc(const DriveRun& run) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.Status("1.1"), "Finished");
        const OutputAndLeft baskets = Baskets();
        ASSERT_EQ(baskets.output.size(), 1u) << rig_->UnitRequest(0, "state");
        EXPECT_FALSE(baskets.output[0].picture.empty()) << "the disc in the output basket is not printed";
        int pictures = 0;
        for (const UnitDisc& disc : Discs()) pictures += disc.picture.empty() ? 0 : 1;
        EXPECT_EQ(pictures, 1);
        for (const std::string& errors : rig_->UnitErrors())
            EXPECT_EQ(errors.find("printer: "), std::string::npos) << errors;
    }
};

class PortRequestsDuringARun : public PortGateRun, public ::testing::WithParamInterface<AttackCase> {};

// The user sends his request every 30 ms from the moment the label is a spooler job until the
// run's disc is printed (or has left the printer, or the run ended): the run holds the printer
// all that time, so each is answered busy.
TEST_P(PortRequestsDuringARun, AreAnsweredBusyAndTheLabelPrints) {
    const auto user = Named(GetParam().user);
    if (!user) GTEST_SKIP() << "no user " << GetParam().user;
    StartUnit("", kBlanks);
    const auto queue = Queue();
    std::atomic<bool> ended{false};
    DriveRun run;
    std::thread drive([&] {
        run = Drive(queue);
        ended = true;
    });
    while (!ended && QueueJobs(rig_->CupsServer(), rig_->Queue()).empty()) std::this_thread::sleep_for(10ms);
    std::optional<PortReplies> replies;
    const auto start = std::chrono::steady_clock::now();
    if (!ended) {
        PortRequests attacker({.uid = user->uid,
                               .gid = user->gid,
                               .socket = PipeSocket(),
                               .requests = {GetParam().request()},
                               .period = kPeriod});
        EXPECT_TRUE(attacker.Started());
        const auto printedOrGone = [&] {
            const auto discs = Discs();
            return std::any_of(discs.begin(), discs.end(), [](const UnitDisc& d) {
                return !d.picture.empty() || d.place == "output" || d.place == "ramp";
            });
        };
        while (!ended && !printedOrGone()) std::this_thread::sleep_for(20ms);
        replies = attacker.Stop();
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    drive.join();
    SCOPED_TRACE(ReadText(work_ / "drive.txt"));
    SCOPED_TRACE(DaemonLog());
    ASSERT_TRUE(replies) << "the label never showed as a spooler job, or the user's requests were not sent";
    std::printf("%s: %d requests in %lld s: %d busy, %d failed, %d served, %d without a reply\n",
                GetParam().name, replies->sent, static_cast<long long>(seconds.count()), replies->busy,
                replies->failed, replies->served, replies->closed);

    ExpectTheLabelOnItsDisc(run);
    EXPECT_GT(replies->answered(), 0);
    EXPECT_EQ(replies->busy, replies->answered()) << "none reached the printer";
    // One line for the user and this reason in each 10 s, whatever the number of requests.
    const auto request = GetParam().request();
    const std::uint32_t code =
        request[0] | request[1] << 8 | request[2] << 16 | static_cast<std::uint32_t>(request[3]) << 24;
    const auto lines =
        DaemonLines({"refused request " + std::to_string(code) + " of uid " + std::to_string(user->uid) +
                     ": a disc run holds the printer, and this is none of its requests"});
    EXPECT_GE(lines.size(), 1u);
    EXPECT_LE(lines.size(), static_cast<std::size_t>(seconds.count() / 10 + 2));
}

INSTANTIATE_TEST_SUITE_P(
    Users, PortRequestsDuringARun,
    ::testing::Values(AttackCase{"LpWritesAnEmptyPrintJob", "lp", EmptyPrintJobWrite},
                      AttackCase{"AUserWritesAnEmptyPrintJob", "nobody", EmptyPrintJobWrite},
                      AttackCase{"AUserSetsTheCoverOpen", "nobody", CoverOpenTransaction},
                      AttackCase{"AUserReadsThePrintersAnswers", "nobody", PortRead}),
    [](const auto& info) { return std::string(info.param.name); });

// lp connects to the claim socket and claims the printer before the run, and keeps his
// connection: refused at once (lp runs every filter, and is no one who runs discs), with a
// line in the daemon's log; the run finishes with its label on its disc.
TEST_F(PortGateRun, TheSpoolersUserHoldingTheClaimIsRefusedAndCostsTheRunNothing) {
    const auto lp = Named("lp");
    if (!lp) GTEST_SKIP() << "no user lp";
    StartUnit("", kBlanks);
    const auto socket = PortSocket(".claim");
    ASSERT_FALSE(socket.empty());
    // Lets lp through the folders from the socket's up to the test's root.
    for (auto f = socket.parent_path(); f != root_.path().parent_path() && f != f.root_path();
         f = f.parent_path())
        std::filesystem::permissions(f, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    monitor::testing::ClaimClient holder(lp->uid, lp->gid, socket, {1, true, 0});
    ASSERT_TRUE(holder.Started());
    const auto heard = holder.Heard();
    const DriveRun run = Drive(Queue());
    holder.Leave();
    SCOPED_TRACE(ReadText(work_ / "drive.txt"));
    SCOPED_TRACE(DaemonLog());
    ASSERT_TRUE(heard && heard->replied);
    EXPECT_EQ(heard->code, driver::kClaimRefused);
    ExpectTheLabelOnItsDisc(run);
    EXPECT_EQ(DaemonLines({"refused uid " + std::to_string(lp->uid) + " a claim of the printer"}).size(), 1u);
}

}  // namespace
}  // namespace brisquel::test

/*
 * Plays another user who sends requests to a unit's printer port, or pages to its spooler queue,
 * around a burn run, and reports through `say` what came of it. The run is followed from outside,
 * by polling the daemon's log for the lines that it took the printer and let it go. Two of the
 * functions wait for the first of these lines before sending; the one for the time before GO sends
 * at once. They block their caller while they wait, so `over` has to be set from another thread to
 * end them early.
 */
#include "tests/e2e/checker/PortFlood.h"

#include <pwd.h>

#include <cstdio>
#include <thread>

#include "driver/plugins/common/PipeClient.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/ForeignPage.h"
#include "tests/e2e/PortRequests.h"
#include "tests/e2e/SpoolerPages.h"
#include "tests/e2e/VirtualUnitRig.h"

namespace brisquel::test::checker {
namespace {

using Clock = std::chrono::steady_clock;

// The usual id of nobody on Linux, used here for user and group alike.
constexpr uid_t kNobody = 65534;
// The pause between two looks; a look reads the whole log again, so a much shorter one would cost
// a lot.
constexpr std::chrono::milliseconds kLook{20};
constexpr std::uint32_t kFirstUnknownJob = 900000;
constexpr int kUnknownJobConnections = 64;
// How long a served request's user waits for the daemon's line that the run let the printer go.
constexpr std::chrono::seconds kLetGoLogWait{2};

// How many lines of the daemon's log about the port `port` hold `text`.
int PortLines(const VirtualUnitRig& rig, const std::string& port, const std::string& text) {
    // Counts from the start of the log, so a line written for the same port by an earlier run in
    // that log counts too.
    const std::string log = ReadText(rig.LogFolder() / "qovaslm.log");
    int count = 0;
    // From each place the text is found, goes back to the start of its line and checks that the
    // line opens with the daemon's name and this port, so other units' lines don't count. In the
    // log's first line no newline is found, and the line starts at 0.
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        const std::size_t begin = log.rfind('\n', at);
        const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
        if (log.compare(from, std::string("qovaslm: ").size() + port.size(), "qovaslm: " + port) == 0)
            ++count;
    }
    return count;
}

// "N sent in S s: B busy, F failed, V served, U unanswered".
std::string Heard(const PortReplies& replies, double seconds) {
    char line[200];
    std::snprintf(line, sizeof line, "%d sent in %.1f s: %d busy, %d failed, %d served, %d unanswered",
                  replies.sent, seconds, replies.busy, replies.failed, replies.served, replies.closed);
    return line;
}

}  // namespace

// The size comes from the constant, not from a literal, so the text follows if the empty job
// changes.
std::string OthersPrintError() {
    return "printer: job of " + std::to_string(kEmptyPrintJobBytes) + " bytes: the job prints no page";
}

// Waits for the run to take the printer, sends until the run is through with it, then checks that
// nothing was served too early. Gives the number of requests served, or 0 when none were sent,
// none were served, or one was served with no let-go line to account for it.
int SendPortRequestsWhileTheRunHoldsThePrinter(const VirtualUnitRig& rig, std::size_t unit, int quantity,
                                               std::chrono::seconds most, const std::atomic<bool>& over,
                                               const std::function<void(const std::string&)>& say) {
    const std::string port = "qovas://usb/" + rig.Units().at(unit).serial;
    const std::string who = "  unit " + std::to_string(unit + 1) + ": another user's port requests: ";
    constexpr const char* kTook = "took the printer for a run";
    constexpr const char* kLetGo = "let the printer go";
    const auto waitUntil = Clock::now() + std::chrono::minutes(5);
    while (!over && PortLines(rig, port, kTook) == 0 && Clock::now() < waitUntil)
        std::this_thread::sleep_for(kLook);
    // The wait can end in three ways, so the log is asked again. A let-go line already there means
    // the run came and went between two looks.
    if (over || PortLines(rig, port, kTook) == 0 || PortLines(rig, port, kLetGo) > 0) {
        say(who + "none sent: no run held the printer then");
        return 0;
    }
    PortRequests user({.uid = kNobody,
                       .gid = kNobody,
                       .socket = driver::PipeClient::SocketPath(port),
                       .requests = {EmptyPrintJobWrite(), CoverOpenTransaction(), PortRead()},
                       .duration = most,
                       .untilServed = true});
    const auto began = Clock::now();
    // Counts the unit's discs that have a picture. With a quantity of 3 it holds once three have
    // one, which ends the sending even before the let-go line appears.
    const auto lastPrinted = [&] {
        int printed = 0;
        for (const UnitDisc& disc : DiscsOfState(rig.UnitRequest(unit, "state")))
            printed += disc.picture.empty() ? 0 : 1;
        return printed >= quantity;
    };
    // A user that failed to start ends the loop at once, and the empty result of Stop below then
    // tells the caller so.
    while (user.Started() && !over && !lastPrinted() && PortLines(rig, port, kLetGo) == 0 &&
           Clock::now() - began < most)
        std::this_thread::sleep_for(kLook);
    const auto replies = user.Stop();
    const auto seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (!replies) {
        say(who + "the user could not send them");
        return 0;
    }
    say(who + Heard(*replies, seconds));
    if (replies->served == 0) return 0;
    // Served after the run let the printer go: the daemon logs that as it lets go, so the line
    // is there by now. A request served while the run still held the printer is the daemon's
    // fault, and what it left in the printer is the run's to answer for.
    const auto letGoBy = Clock::now() + kLetGoLogWait;
    while (PortLines(rig, port, kLetGo) == 0 && Clock::now() < letGoBy) std::this_thread::sleep_for(kLook);
    // Asked again because the wait may have ended on its time limit and not on the line.
    if (PortLines(rig, port, kLetGo) == 0) {
        say(who + "served while the run held the printer");
        return 0;
    }
    return replies->served;
}

// Sends what `what` names without waiting for the run to take the printer, then watches until the
// first disc is printed, the printer is let go, `over` is set or five minutes pass.
void SendPortRequestsBeforeTheRun(const VirtualUnitRig& rig, std::size_t unit, BeforeGo what,
                                  const ForeignPage& page, const std::filesystem::path& commandFile,
                                  const std::filesystem::path& folder, const std::atomic<bool>& over,
                                  const std::function<void(const std::string&)>& say) {
    const std::string port = "qovas://usb/" + rig.Units().at(unit).serial;
    const std::string who =
        "  unit " + std::to_string(unit + 1) + ": before GO, " + BeforeGoName(what) + ": ";
    // Handled before the port is set up, since this page goes through the queue and needs no
    // socket.
    if (what == BeforeGo::SpoolerPage) {
        // lp hands the page to the scheduler and returns: the page goes its way from there.
        const auto job = SpoolerPages(folder, kNobody, kNobody).Print(rig.Units().at(unit).queue);
        say(who + (job ? "spooler job " + std::to_string(*job) : std::string("refused")));
        return;
    }
    PortRequests::Options options{
        .uid = kNobody, .gid = kNobody, .socket = driver::PipeClient::SocketPath(port)};
    // Command files and job questions are sent as the user lp, raw pages as nobody. lp is looked
    // up by name, as its id isn't the same on every system.
    if (what != BeforeGo::Pages) {
        const passwd* lp = ::getpwnam("lp");
        if (lp == nullptr) {
            say(who + "none sent: the system has no user lp");
            return;
        }
        options.uid = lp->pw_uid;
        options.gid = lp->pw_gid;
    }
    switch (what) {
        case BeforeGo::Pages:
            options.requests = RawWritesOf(page.stream, 4000);
            options.period = std::chrono::milliseconds(200);
            options.untilBusy = true;
            break;
        case BeforeGo::CommandFile:
            options.requests = {CommandFilePrint(commandFile)};
            options.file = commandFile;
            options.most = 1;
            break;
        case BeforeGo::UnknownJobs:
            options.connections = kUnknownJobConnections;
            // 64 * 16 = 1024 questions, about the jobs 900000 to 901023.
            for (std::uint32_t job = kFirstUnknownJob; job < kFirstUnknownJob + kUnknownJobConnections * 16;
                 ++job)
                options.requests.push_back(JobStateQuestion(job));
            break;
        // Already dealt with above; the case is here so that the switch names each kind.
        case BeforeGo::SpoolerPage:
            return;
    }
    PortRequests user(options);
    const auto began = Clock::now();
    // One disc with a picture is enough here, unlike in the function above, which waits for the
    // whole quantity.
    const auto printed = [&] {
        for (const UnitDisc& disc : DiscsOfState(rig.UnitRequest(unit, "state")))
            if (!disc.picture.empty()) return true;
        return false;
    };
    while (user.Started() && !over && !printed() && PortLines(rig, port, "let the printer go") == 0 &&
           Clock::now() - began < std::chrono::minutes(5))
        std::this_thread::sleep_for(kLook);
    const auto replies = user.Stop();
    const auto seconds = std::chrono::duration<double>(Clock::now() - began).count();
    say(who + (replies ? Heard(*replies, seconds) : "the user could not send them"));
}

// Sends pages through the spooler, not the port, so what is counted is whether the queue took a
// page, not whether it was printed.
void SendSpoolerJobsWhileTheRunHoldsThePrinter(const VirtualUnitRig& rig, std::size_t unit,
                                               const std::filesystem::path& folder,
                                               const std::atomic<bool>& over,
                                               const std::function<void(const std::string&)>& say) {
    const std::string port = "qovas://usb/" + rig.Units().at(unit).serial;
    const std::string queue = rig.Units().at(unit).queue;
    const std::string who = "  unit " + std::to_string(unit + 1) + ": another user's spooler jobs: ";
    const SpoolerPages pages(folder, kNobody, kNobody);
    int urgent = 0, plain = 0, refused = 0;
    // The conditional picks the counter to raise. Print is called first, so a refused page counts
    // as refused whatever its priority.
    const auto print = [&](int priority) {
        ++(!pages.Print(queue, priority) ? refused : priority > 0 ? urgent : plain);
    };
    const auto began = Clock::now();
    // One limit for both loops: if the run never takes the printer, the time is used up, the
    // second loop sends nothing and the report shows zeros.
    const auto until = began + std::chrono::minutes(5);
    while (!over && PortLines(rig, port, "took the printer for a run") == 0 && Clock::now() < until)
        std::this_thread::sleep_for(kLook);
    // Wakes every 20 ms though pages are 4 s apart, so that it ends soon after the printer is let
    // go.
    for (auto next = Clock::now();
         !over && PortLines(rig, port, "let the printer go") == 0 && Clock::now() < until;
         std::this_thread::sleep_for(kLook)) {
        if (Clock::now() < next) continue;
        // Alternates by the number of tries so far, refused ones included: the first page has
        // priority 100, the second none, the third 100 again.
        print((urgent + plain + refused) % 2 == 0 ? 100 : 0);
        // Counted from the planned time, not from now, so slow calls don't stretch the pace; after
        // a long one the next pages follow at once until it has caught up.
        next += std::chrono::seconds(4);
    }
    const auto seconds = std::chrono::duration<double>(Clock::now() - began).count();
    char line[200];
    std::snprintf(line, sizeof line,
                  "%d pages sent with lp -q 100 and %d with no priority in %.1f s, one every 4 s, %d refused",
                  urgent, plain, seconds, refused);
    say(who + line);
}

}  // namespace brisquel::test::checker

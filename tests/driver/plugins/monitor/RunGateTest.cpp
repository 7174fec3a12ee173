// The pipe socket while a run holds the printer, against the virtual printer on a manual clock:
// only the run's own process and the filter of a label on the port reach the port; everybody
// else's port requests are answered busy at once, nothing of them reaching the printer, with
// one log line per user and reason; a question about the printer's items is answered with the
// printer's last answer to it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "FakePorts.h"
#include "common/ManualClock.h"
#include "driver/plugins/common/PortClaimMessage.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "driver/plugins/monitor/PortClaim.h"
#include "sim/printer/status/StatusPrinter.h"

namespace brisquel::monitor::rungate {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using driver::PipeReply;
using driver::PipeRequest;
using testing::PrinterConnection;

constexpr const char* kPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kPrinter = "Disc Printer";
constexpr uid_t kLp = 7;          // the filters' account, a trusted user
constexpr uid_t kRunUser = 1000;  // the operator whose run holds the printer
constexpr uid_t kAllowed = 1001;  // a user the queue lets print
constexpr std::uint32_t kLabel = 7;
constexpr std::uint32_t kOtherJob = 8;
const ipc::PeerCredentials kHolder{4242, kRunUser, kRunUser};

Bytes Of(const driver::BidiPacket& p) {
    const auto b = p.bytes();
    return {b.begin(), b.end()};
}

Bytes Encode(PipeRequest request) {
    auto bytes = driver::EncodePipeRequest(request);
    EXPECT_TRUE(bytes);
    return bytes.value_or(Bytes{});
}

// A port with the virtual printer behind it, its pipe server, and a run's claim: the run holds
// the printer, and (unless `labelStarted` is false) its label, job 7, has been let through by
// the job socket and started on the port, its data not flowing yet.
class HeldPort {
public:
    explicit HeldPort(bool labelStarted = true, std::chrono::milliseconds jobStartWait = 1ms) {
        LanguageMonitor::Options options;
        options.clock = &clock_;
        options.realWaitSlice = testing::kRealWaitSlice;
        auto owned = std::make_shared<std::unique_ptr<PrinterConnection>>(
            std::make_unique<PrinterConnection>(printer_));
        connection_ = owned->get();
        options.connect = [owned](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::move(*owned);
        };
        monitor_ = std::make_unique<LanguageMonitor>(std::move(options));
        EXPECT_TRUE(monitor_->OpenPortEx(kPort, kPrinter));
        PipeServer::Options serverOptions;
        serverOptions.trusted = {0, kLp};
        serverOptions.mayPrint = [](uid_t uid) {
            return uid == kAllowed || uid == kRunUser ? QueueAnswer::Allowed : QueueAnswer::Refused;
        };
        serverOptions.claim = &claim_;
        serverOptions.jobStartWait = jobStartWait;
        server_ = std::make_unique<PipeServer>(*monitor_, kPort, serverOptions);
        EXPECT_TRUE(claim_.Take(1, {kHolder.pid, kHolder.uid}));
        if (labelStarted) StartLabel(kLabel);
    }
    // The run names job `jobId`, and the job socket lets it through and starts it on the port.
    void StartLabel(std::uint32_t jobId) {
        claim_.AddLabel(1, jobId);
        const std::atomic<bool> stop{false};
        EXPECT_EQ(claim_.Admit(jobId, stop), PortClaim::Admission::Feed);
        EXPECT_TRUE(monitor_->StartDocPort(kPort, kPrinter, jobId, "label"));
    }
    ~HeldPort() {
        monitor_->EndDocPort(kPort);
        server_.reset();
        monitor_.reset();
    }

    std::optional<PipeReply> Send(const Bytes& request, const ipc::PeerCredentials& peer) {
        return server_->Dispatch(request, {}, peer);
    }
    std::uint64_t BytesTaken() const { return connection_->BytesTaken(); }
    PortClaim& Claim() { return claim_; }
    PipeServer& Server() { return *server_; }

private:
    ManualClock clock_;
    sim::StatusPrinter printer_;
    PrinterConnection* connection_ = nullptr;
    PortClaim claim_;
    std::unique_ptr<LanguageMonitor> monitor_;
    std::unique_ptr<PipeServer> server_;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RunGateTest, OnlyTheRunAndItsLabelsFilterReachThePortWhileTheRunHoldsThePrinter) {
    const Bytes itemSet = Of(driver::SetCartridgesPacket(1, 3));
    const Bytes jobStart = Of(driver::JobStartPacket(true));
    const Bytes itemGet = Of(driver::GetItemPacket(0x0011));
    enum Kind { Write, Set, JobStart, JobGet, JobSet, Read };
    const auto request = [&](Kind kind, std::uint32_t job) -> Bytes {
        const auto job1015 = [&](const Bytes& packet) {
            return Encode({driver::kPipeJobTransaction, 64, kPrinter, "", packet, false, 0, job});
        };
        switch (kind) {
            case Write:
                return Encode({driver::kPipeWriteNow, 0, kPrinter, "", {1, 2, 3}, false});
            case Set:
                return Encode({driver::kPipeTransaction, 64, kPrinter, "", itemSet, false});
            case JobStart:
                return job1015(jobStart);
            case JobGet:
                return job1015(itemGet);
            case JobSet:
                return job1015(itemSet);
            case Read:
                return Encode({driver::kPipeRead, 2048, "", "", {}, false});
        }
        return {};
    };
    struct Asker {
        const char* name;
        ipc::PeerCredentials peer;
        std::uint32_t names;  // the job its 1015 names
    };
    const Asker holder{"the run's process", kHolder, kLabel};
    const Asker filter{"lp naming the label's job", {5000, kLp, kLp}, kLabel};
    const Asker lpOther{"lp naming another job", {5001, kLp, kLp}, kOtherJob};
    const Asker allowed{"a user the queue lets print", {5002, kAllowed, kAllowed}, kLabel};
    const Asker root{"root, not holding", {1, 0, 0}, kLabel};
    // The run's user in another process holds nothing.
    const Asker runUserElsewhere{"the run's user in another process", {5003, kRunUser, kRunUser}, kLabel};
    struct Row {
        const Asker& asker;
        Kind kind;
        bool served;
    };
    const char* kinds[] = {
        "raw write", "item set", "job start", "item get naming a job", "item set naming a job", "read"};
    std::vector<Row> rows;
    for (Kind kind : {Write, Set, JobStart, JobGet, JobSet, Read}) {
        rows.push_back({holder, kind, true});
        rows.push_back({filter, kind, kind == JobStart || kind == JobGet});
        rows.push_back({lpOther, kind, false});
        rows.push_back({allowed, kind, false});
        rows.push_back({root, kind, false});
        rows.push_back({runUserElsewhere, kind, false});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.asker.name) + ", " + kinds[row.kind]);
        HeldPort port;
        const Bytes bytes = request(row.kind, row.asker.names);
        const std::uint64_t before = port.BytesTaken();
        ::testing::internal::CaptureStderr();
        const auto reply = port.Send(bytes, row.asker.peer);
        const auto again = port.Send(bytes, row.asker.peer);
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(reply);
        ASSERT_TRUE(again);
        const std::string refusal = "refused request " +
                                    std::to_string(driver::ParsePipeRequest(bytes)->code) + " of uid " +
                                    std::to_string(row.asker.peer.uid) + ": a disc run holds the printer";
        if (row.served) {
            EXPECT_NE(reply->result, driver::kPipeBusy);
            EXPECT_NE(reply->result, driver::kPipeFailed);
            if (row.kind != Read) {
                EXPECT_GT(port.BytesTaken(), before);
            }
            EXPECT_EQ(Occurrences(log, "refused"), 0u) << log;
        } else {
            EXPECT_EQ(reply->result, driver::kPipeBusy);
            EXPECT_EQ(again->result, driver::kPipeBusy);
            EXPECT_EQ(port.BytesTaken(), before);
            // The label's own filter storing items is the run's: refused without a line, so a
            // run nobody else touched logs no refusal.
            const bool labelsOwn = &row.asker == &filter && row.kind == JobSet;
            EXPECT_EQ(Occurrences(log, refusal), labelsOwn ? 0u : 1u) << log;
        }
    }
}

// A question about the printer's items, asked by someone the run's hold keeps from the port:
// busy while the printer never answered it; once the printer has answered it (to the label's
// filter), its answer at once, with nothing more reaching the port. A bare write (a probe of
// what the socket serves) is answered as always.
TEST(RunGateTest, AnItemQuestionDuringARunGetsThePrintersLastAnswer) {
    HeldPort port;
    const Bytes itemGet = Of(driver::GetItemPacket(0x0011));
    const Bytes question = Encode({driver::kPipeTransaction, 64, kPrinter, "", itemGet, false});
    const ipc::PeerCredentials user{5002, kAllowed, kAllowed};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(port.Send(question, user)->result, driver::kPipeBusy);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Occurrences(log, "which never answered that question"), 1u) << log;

    const auto answered = port.Send(
        Encode({driver::kPipeJobTransaction, 64, kPrinter, "", itemGet, false, 0, kLabel}), {5000, kLp, kLp});
    ASSERT_TRUE(answered);
    ASSERT_EQ(answered->result, driver::kPipeReplyData);

    const std::uint64_t before = port.BytesTaken();
    for (const ipc::PeerCredentials& asker : {user, ipc::PeerCredentials{1, 0, 0}}) {
        const auto reply = port.Send(question, asker);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->result, driver::kPipeReplyData);
        EXPECT_EQ(reply->data, answered->data);
    }
    EXPECT_EQ(port.BytesTaken(), before);

    const auto probe = port.Send(Encode({driver::kPipeWriteNow, 0, kPrinter, "", {}, true}), user);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->result, driver::kPipeAccepted);
}

// A label's filter starts with its job, and its first transactions may come before the run has
// named the job and before the job's start: such a job may still be a label, so its filter's
// transaction waits for the start and is served once the label is on the port. A job sent back
// (or older than a label named) will never be one.
TEST(RunGateTest, ALabelsFilterAheadOfItsNameAndStartIsServedOnceTheLabelIsOnThePort) {
    HeldPort port(false, 10min);  // only the job's start ends the wait, however loaded the machine
    constexpr std::uint32_t kLate = 9;
    EXPECT_TRUE(port.Claim().MayBeLabel(kLate));
    const Bytes jobStart = Of(driver::JobStartPacket(true));
    std::optional<PipeReply> reply;
    std::thread filter([&] {
        reply = port.Send(Encode({driver::kPipeJobTransaction, 64, kPrinter, "", jobStart, false, 0, kLate}),
                          {5000, kLp, kLp});
    });
    ASSERT_TRUE(testing::Eventually([&] { return port.Server().JobStartWaits() == 1; }));
    const std::uint64_t before = port.BytesTaken();
    port.StartLabel(kLate);
    filter.join();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->result, driver::kPipeBusy);
    EXPECT_GT(port.BytesTaken(), before);
    // An older job than the label named is sent back by the job socket: no label of this run.
    EXPECT_FALSE(port.Claim().MayBeLabel(kLate - 1));
}

// The filter of a job whose document the daemon ended on the port (a print under way that
// the run's claim stopped) is answered with the failure, not busy: it would ask again for a
// minute, and the scheduler, which waits for a job's filters to end, would keep the queue from
// the run's next label all that while. A job that never went to the printer is still asked to
// wait (busy): it may print after the run.
TEST(RunGateTest, TheFilterOfAJobEndedOnThePortIsToldToStop) {
    HeldPort port(false);
    constexpr std::uint32_t kStopped = 8, kNeverFed = 9;
    ASSERT_FALSE(port.Claim().End(1).size());
    const std::atomic<bool> stop{false};
    ASSERT_EQ(port.Claim().Admit(kStopped, stop), PortClaim::Admission::Feed);  // before the run
    ASSERT_TRUE(port.Claim().Take(1, {kHolder.pid, kHolder.uid}));
    port.Claim().NoteEnd(kStopped, false);  // stopped between its commands as the claim came
    const Bytes jobStart = Of(driver::JobStartPacket(true));
    const auto ask = [&](std::uint32_t job, uid_t uid) {
        return port.Send(Encode({driver::kPipeJobTransaction, 64, kPrinter, "", jobStart, false, 0, job}),
                         {5000, uid, uid});
    };
    const std::uint64_t before = port.BytesTaken();
    const auto stopped = ask(kStopped, kLp);
    const auto waits = ask(kNeverFed, kLp);
    const auto other = ask(kStopped, kAllowed);  // not the filters' account: refused as ever
    ASSERT_TRUE(stopped && waits && other);
    EXPECT_EQ(stopped->result, driver::kPipeFailed);
    EXPECT_EQ(waits->result, driver::kPipeBusy);
    EXPECT_NE(other->result, driver::kPipeAccepted);
    EXPECT_EQ(port.BytesTaken(), before);
}

// A request of a label's filter that the run's hold answers busy is told in the label's fed
// reply (kFedUnserved), even before a document of it went to the printer, so that a label the
// spooler then ends unprinted is known to have failed for that; a job that is none of the
// run's labels, another user's request naming a label, or a packet the gate never lets through
// during a run (an item set, which the filter goes on without) marks nothing. The filter asks
// again while it is answered busy: once one of its requests reaches the printer, the mark is
// gone.
TEST(RunGateTest, ALabelsFilterAnsweredBusyIsToldInItsFedReplyUntilItIsServed) {
    HeldPort port(false);
    port.Claim().AddLabel(1, kLabel);
    const Bytes itemSet = Of(driver::SetCartridgesPacket(1, 3));
    const Bytes jobStart = Of(driver::JobStartPacket(true));
    const auto naming = [&](std::uint32_t job, const Bytes& packet) {
        return Encode({driver::kPipeJobTransaction, 64, kPrinter, "", packet, false, 0, job});
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(port.Send(naming(kOtherJob, jobStart), {5000, kLp, kLp})->result, driver::kPipeBusy);
    EXPECT_EQ(port.Send(naming(kLabel, jobStart), {5002, kAllowed, kAllowed})->result, driver::kPipeBusy);
    EXPECT_EQ(port.Send(naming(kLabel, itemSet), {5000, kLp, kLp})->result, driver::kPipeBusy);
    EXPECT_EQ(port.Claim().FedReply(kLabel), 0u);
    EXPECT_EQ(port.Send(naming(kLabel, jobStart), {5000, kLp, kLp})->result, driver::kPipeBusy);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(port.Claim().FedReply(kLabel), driver::kFedUnserved);
    EXPECT_EQ(port.Claim().FedReply(kOtherJob), 0u);
    port.StartLabel(kLabel);
    EXPECT_EQ(port.Claim().FedReply(kLabel) & driver::kFedUnserved, driver::kFedUnserved);
    const auto again = port.Send(naming(kLabel, jobStart), {5000, kLp, kLp});
    ASSERT_TRUE(again);
    EXPECT_NE(again->result, driver::kPipeBusy);
    EXPECT_EQ(port.Claim().FedReply(kLabel) & driver::kFedUnserved, 0u);
}

// The fed reply's disturbed bit, at the claim: what reaches the port between a label's
// admission and its end, but its own job's packets, marks it; so does anything not the run's
// that reached the port before its admission, unless the printer was seen empty in between.
// The run's own write before the admission, and anything after the end, do not.
TEST(RunGateTest, TheFedReplySaysDisturbedForWhatTheLabelDidNotHaveThePrinterAlone) {
    enum class When { BeforeAdmission, BeforeAdmissionThenEmpty, During, AfterEnd };
    using Whose = PortRecord::Whose;
    struct Row {
        const char* name;
        When when;
        std::uint32_t ofJob;  // the job the write belongs to
        Whose whose;
        bool disturbed;
    };
    const Row rows[] = {
        {"another write during the label", When::During, 0, Whose::Outside, true},
        {"the run's own write during the label", When::During, 0, Whose::Run, true},
        {"another job's packet during the label", When::During, 99, Whose::Outside, true},
        {"the label's own packet", When::During, 5, Whose::Run, false},
        {"an outside write before its admission", When::BeforeAdmission, 0, Whose::Outside, true},
        {"an outside write before its admission, the printer seen empty since",
         When::BeforeAdmissionThenEmpty, 0, Whose::Outside, false},
        {"the run's own write before its admission", When::BeforeAdmission, 0, Whose::Run, false},
        {"a write after its end", When::AfterEnd, 0, Whose::Outside, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PortClaim claim;
        const std::atomic<bool> stop{false};
        // Nothing is known of the printer until it is seen empty.
        EXPECT_TRUE(claim.Record().Outside());
        EXPECT_TRUE(claim.Record().SeenEmpty(claim.Record().Mark()));
        ASSERT_TRUE(claim.Take(1));
        claim.AddLabel(1, 5);
        if (row.when == When::BeforeAdmission || row.when == When::BeforeAdmissionThenEmpty)
            claim.NoteWrite(row.ofJob, row.whose);
        if (row.when == When::BeforeAdmissionThenEmpty) {
            EXPECT_TRUE(claim.Record().SeenEmpty(claim.Record().Mark()));
        }
        ASSERT_EQ(claim.Admit(5, stop), PortClaim::Admission::Feed);
        EXPECT_TRUE(claim.LabelOnPort(5));
        if (row.when == When::During) claim.NoteWrite(row.ofJob, row.whose);
        claim.NoteEnd(5, true);
        EXPECT_FALSE(claim.LabelOnPort(5));
        if (row.when == When::AfterEnd) claim.NoteWrite(row.ofJob, row.whose);
        const std::uint32_t whole =
            driver::kFedToPrinter | driver::kFedTellsEnd | driver::kFedTellsPrint | driver::kFedEndedWhole;
        EXPECT_EQ(claim.FedReply(5), whole | (row.disturbed ? driver::kFedDisturbed : 0u));
    }
}

}  // namespace
}  // namespace brisquel::monitor::rungate

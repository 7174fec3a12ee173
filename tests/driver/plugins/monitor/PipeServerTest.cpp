// The port's pipe server against the virtual printer on a manual clock: the reply of every
// request, a transaction on an idle port, a command file sent through the client, the peer
// rule and the socket's modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <regex>
#include <span>
#include <thread>

#include "FakePorts.h"
#include "JobStreams.h"
#include "common/ManualClock.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "driver/plugins/monitor/RefusalLog.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using driver::PipeReply;
using driver::PipeRequest;
using testing::Eventually;
using testing::PrinterConnection;

constexpr const char* kPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kPrinter = "Disc Printer";
constexpr uid_t kStranger = 4321;

Bytes Of(const driver::BidiPacket& p) {
    const auto b = p.bytes();
    return {b.begin(), b.end()};
}

Bytes Request(PipeRequest request) {
    auto bytes = driver::EncodePipeRequest(request);
    EXPECT_TRUE(bytes);
    return bytes.value_or(Bytes{});
}

Bytes Transaction(std::uint32_t replySize, Bytes packet) {
    return Request({driver::kPipeTransaction, replySize, kPrinter, "", std::move(packet), false});
}

Bytes JobTransaction(std::uint32_t replySize, std::uint32_t jobId, Bytes packet) {
    return Request(
        {driver::kPipeJobTransaction, replySize, kPrinter, "", std::move(packet), false, 0, jobId});
}

class PipeServerTest : public ::testing::Test {
protected:
    PipeServerTest() {
        LanguageMonitor::Options options;
        options.clock = &clock_;
        options.realWaitSlice = testing::kRealWaitSlice;
        options.connect = [this](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::move(owned_);
        };
        monitor_ = std::make_unique<LanguageMonitor>(std::move(options));
        EXPECT_TRUE(monitor_->OpenPortEx(kPort, kPrinter));
        server_ = std::make_unique<PipeServer>(*monitor_, kPort);
    }
    ~PipeServerTest() override {
        server_.reset();
        monitor_.reset();
    }

    MonitorPort& Port() { return *monitor_->Find(kPort); }

    std::optional<PipeReply> Send(const Bytes& bytes, uid_t uid = 0, ipc::UniqueFd file = {}) {
        return server_->Dispatch(bytes, std::move(file), ipc::PeerCredentials{1, uid, uid});
    }

    // What the host sent, job status queries left out.
    std::vector<Bytes> Packets() const {
        std::vector<Bytes> out;
        const Bytes query = Of(driver::JobStatusQueryPacket());
        for (const auto& p : printer_.Received()) {
            const auto b = p.bytes();
            if (!std::equal(b.begin(), b.end(), query.begin(), query.end()))
                out.emplace_back(b.begin(), b.end());
        }
        return out;
    }

    std::filesystem::path WriteFile(const std::string& name, const Bytes& bytes) {
        const auto path = root_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    test::TempRoot root_;
    ManualClock clock_;
    sim::StatusPrinter printer_;
    std::unique_ptr<PrinterConnection> owned_ = std::make_unique<PrinterConnection>(printer_);
    PrinterConnection* connection_ = owned_.get();
    std::unique_ptr<LanguageMonitor> monitor_;
    std::unique_ptr<PipeServer> server_;
};

TEST_F(PipeServerTest, EveryRequestGetsItsReply) {
    struct Case {
        const char* name;
        Bytes request;
        std::function<void()> setUp;
        std::optional<PipeReply> expected;
        uid_t uid = 0;
        bool portTouched = false;
        bool withFile = false;  // a command file opened for reading comes with it
    };
    const Bytes query = Of(driver::GetItemPacket(0x0011));
    bool claimedCase = false;
    const auto flowing = [this] { Port().Session().SetJobDataFlowing(true); };
    const auto claimed = [this, &claimedCase] {
        claimedCase = true;
        std::lock_guard lock(Port().ClaimLock());
        Port().SetClaimBitsLocked(MonitorPort::kClaimDocument);
    };
    const auto unreachable = [this] { connection_->SetReachable(false); };
    const auto gone = [this] { connection_->SetWriteError(PortError::Gone); };
    const auto none = [] {};
    const std::vector<Case> cases = {
        {"write now, bare", Request({driver::kPipeWriteNow, 0, "", "", {}, true}), none,
         PipeReply{1007, 0, {}}},
        {"write now", Request({driver::kPipeWriteNow, 0, kPrinter, "", {1, 2, 3}, false}), none,
         PipeReply{1007, 3, {}}, 0, true},
        {"write now, stranger", Request({driver::kPipeWriteNow, 0, kPrinter, "", {1, 2, 3}, false}), none,
         PipeReply{1010, 0, {}}, kStranger},
        {"write now, job data", Request({driver::kPipeWriteNow, 0, kPrinter, "", {1, 2, 3}, false}), flowing,
         PipeReply{1009, 0, {}}},
        {"write now, failed", Request({driver::kPipeWriteNow, 0, kPrinter, "", {1, 2, 3}, false}), gone,
         PipeReply{1010, 0, {}}, 0, true},
        {"print file, bare", Request({driver::kPipePrintFile, 0, "", "", {}, true}), none,
         PipeReply{1007, 0, {}}},
        {"print file, no file", Request({driver::kPipePrintFile, 0, kPrinter, "/x", {}, false}), none,
         PipeReply{1010, 0, {}}},
        {"print file, claimed", Request({driver::kPipePrintFile, 0, kPrinter, "/x", {}, false}), claimed,
         PipeReply{1009, 0, {}}, 0, false, true},
        {"transaction, reply size 4", Transaction(4, query), none, std::nullopt},
        {"transaction, reply size 8", Transaction(8, query), none, PipeReply{1006, 0, {}}},
        {"transaction, empty packet", Transaction(64, {}), none, PipeReply{1011, 0, {}}},
        {"transaction, job data", Transaction(64, query), flowing, PipeReply{1009, 0, {}}},
        {"transaction, unreachable", Transaction(64, query), unreachable, PipeReply{1008, 0, {}}},
        {"transaction, write fails", Transaction(64, query), gone, PipeReply{1010, 0, {}}, 0, true},
        {"transaction, not a driver packet", Transaction(64, {0x1B, 0x40, 0x1B, 0x40}), none,
         PipeReply{1010, 0, {}}},
        {"transaction, packet and more",
         Transaction(64,
                     [&] {
                         Bytes b = query;
                         b.push_back(0x1B);
                         return b;
                     }()),
         none, PipeReply{1010, 0, {}}},
        {"transaction, stranger", Transaction(64, query), none, PipeReply{1010, 0, {}}, kStranger},
        {"print file, stranger", Request({driver::kPipePrintFile, 0, kPrinter, "/x", {}, false}), none,
         PipeReply{1010, 0, {}}, kStranger},
        {"read, stranger", Request({driver::kPipeRead, 64, "", "", {}, false}), none, PipeReply{1010, 0, {}},
         kStranger},
        {"read, size 0", Request({driver::kPipeRead, 0, "", "", {}, false}), none, PipeReply{1006, 0, {}}},
        {"read, job data", Request({driver::kPipeRead, 64, "", "", {}, false}), flowing,
         PipeReply{1009, 0, {}}},
        {"read, nothing queued", Request({driver::kPipeRead, 64, "", "", {}, false}), none,
         PipeReply{1011, 0, {}}, 0, true},
        {"ask user, no relay", Request({driver::kPipeAskUser, 0, kPrinter, "", {}, false, 268, 5}), none,
         PipeReply{1006, 0xFFFFFFFF, {}}},
        {"close dialogs, no relay", Request({driver::kPipeCloseDialogs, 1, kPrinter, "", {}, false}), none,
         PipeReply{1007, 0, {}}},
        // Whether a command file would be taken now: answered without a word to the printer.
        {"print check", Request({driver::kPipePrintCheck, 0, kPrinter, "", {}, false}), none,
         PipeReply{1007, 0, {}}},
        {"print check, job data", Request({driver::kPipePrintCheck, 0, kPrinter, "", {}, false}), flowing,
         PipeReply{1009, 0, {}}},
        {"print check, claimed", Request({driver::kPipePrintCheck, 0, kPrinter, "", {}, false}), claimed,
         PipeReply{1009, 0, {}}},
        {"print check, another printer",
         Request({driver::kPipePrintCheck, 0, "Another Printer", "", {}, false}), none,
         PipeReply{1010, 0, {}}},
        {"print check, stranger", Request({driver::kPipePrintCheck, 0, kPrinter, "", {}, false}), none,
         PipeReply{1010, 0, {}}, kStranger},
        {"unknown code", Bytes{0xED, 0x03, 0, 0, 8, 0, 0, 0}, none, std::nullopt},
        {"name without its NUL", Bytes{0xE9, 0x03, 0, 0, 'p', 0, 1, 2, 3}, none, std::nullopt},
        {"transaction cut short", Bytes{0xEB, 0x03, 0, 0, 64, 0}, none, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh printer and port for every case.
        server_.reset();
        monitor_.reset();
        printer_.SetSilent(false);
        owned_ = std::make_unique<PrinterConnection>(printer_);
        connection_ = owned_.get();
        LanguageMonitor::Options options;
        options.clock = &clock_;
        options.realWaitSlice = testing::kRealWaitSlice;
        options.connect = [this](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::move(owned_);
        };
        monitor_ = std::make_unique<LanguageMonitor>(std::move(options));
        ASSERT_TRUE(monitor_->OpenPortEx(kPort, kPrinter));
        server_ = std::make_unique<PipeServer>(*monitor_, kPort);
        const auto received = printer_.Received().size();
        claimedCase = false;
        c.setUp();

        ipc::UniqueFd file;
        if (c.withFile) {
            const auto path = WriteFile("cln1.out", testing::CommandStream(6000, 3, 1000));
            file = ipc::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        }
        const auto reply = Send(c.request, c.uid, std::move(file));
        ASSERT_EQ(reply.has_value(), c.expected.has_value());
        if (reply) {
            EXPECT_EQ(reply->result, c.expected->result);
            EXPECT_EQ(reply->value, c.expected->value);
            EXPECT_EQ(reply->data, c.expected->data);
        }
        if (!c.portTouched) {
            EXPECT_EQ(printer_.Received().size(), received);
        }
        // Nothing is left claimed by a request that ended (the reader may still hold its
        // claim for the read it is in).
        if (!claimedCase) {
            EXPECT_TRUE(Eventually([&] { return !Port().Claimed(); }));
        }
    }
}

TEST_F(PipeServerTest, RequestsOnAPortThatIsNotOpenAnswerNoSession) {
    ASSERT_TRUE(monitor_->ClosePort(kPort));
    EXPECT_EQ(Send(Transaction(64, Of(driver::GetItemPacket(0x11))))->result, driver::kPipeNoSession);
    EXPECT_EQ(Send(Request({driver::kPipeRead, 64, "", "", {}, false}))->result, driver::kPipeNoSession);
}

TEST_F(PipeServerTest, ATransactionOnAnIdlePortIsADocumentThatEndsWithoutAFlush) {
    const Bytes query = Of(driver::GetItemPacket(0x0011));
    const auto reply = Send(Transaction(2048, query));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->result, driver::kPipeReplyData);
    const auto answer = driver::BidiPacket::Parse(reply->data);
    EXPECT_TRUE(answer.Answers(driver::GetItemPacket(0x0011)));

    EXPECT_EQ(Packets(),
              (std::vector<Bytes>{query, Of(driver::JobEndPacket(true)),
                                  Of(driver::StatusReportingPacket(false)), Of(driver::SessionEndPacket())}));
    EXPECT_TRUE(connection_->Commands().empty());
    EXPECT_LT(connection_->BytesTaken(), 100u);  // no flush blocks
    EXPECT_FALSE(Port().Claimed());
    EXPECT_FALSE(connection_->IsOpen());
}

TEST_F(PipeServerTest, TheReplyIsCutToTheClientsReplySize) {
    const auto reply = Send(Transaction(10, Of(driver::GetItemPacket(0x0011))));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, driver::kPipeReplyData);
    EXPECT_EQ(reply->data.size(), 6u);
}

TEST_F(PipeServerTest, ASilentPrinterAnswersNoReplyAfterFortyPolls) {
    printer_.SetSilent(true);
    const std::uint64_t before = clock_.NowMs();
    const auto reply = Send(Transaction(64, Of(driver::GetItemPacket(0x0011))));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, driver::kPipeNoReply);
    // 250 ms, then 40 polls 250 ms apart; the document's end waits for the silent printer too.
    const std::uint64_t took = clock_.NowMs() - before;
    EXPECT_GE(took, 10000u);
    EXPECT_FALSE(Port().Claimed());
}

TEST_F(PipeServerTest, ATransactionDuringJobDataAnswersBusyAtOnce) {
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, 3, "label"));
    const Bytes stream = testing::CommandStream(6000, 2, 1000);
    std::size_t written = 0;
    ASSERT_TRUE(monitor_->WritePort(kPort, std::span(stream).first(3000), &written));
    const auto received = printer_.Received().size();
    const std::uint64_t before = clock_.NowMs();
    EXPECT_EQ(Send(Transaction(64, Of(driver::GetItemPacket(0x0011))))->result, driver::kPipeBusy);
    EXPECT_EQ(clock_.NowMs(), before);
    EXPECT_EQ(printer_.Received().size(), received);
    ASSERT_TRUE(monitor_->WritePort(kPort, std::span(stream).subspan(written), &written));
    ASSERT_TRUE(monitor_->EndDocPort(kPort));
}

TEST_F(PipeServerTest, AReadActivatesTheReaderAndEndsTheSessionAfter) {
    Port().Session().PushPacket(Of(driver::GetItemPacket(0x0011)));  // a packet that waits in the queue
    const auto reply = Send(Request({driver::kPipeRead, 2048, "", "", {}, false}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, driver::kPipeReplyData);
    EXPECT_EQ(reply->data, Of(driver::GetItemPacket(0x0011)));
    EXPECT_FALSE(Port().Session().Reader().Active());
    EXPECT_EQ(Packets(), (std::vector<Bytes>{Of(driver::SessionEndPacket())}));
}

TEST_F(PipeServerTest, ACommandFileArrivesWholeBetweenTheJobStartAndTheJobEnd) {
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    const Bytes file = testing::CommandStream(30000, 5, 1000);
    const auto path = WriteFile("cln1.out", file);
    driver::PipeClient client(kPort);
    EXPECT_EQ(client.SendFile(kPrinter, path), driver::kPipeAccepted);
    ASSERT_TRUE(Eventually([&] { return !server_->PrintFileRunning(); }, 20s));

    EXPECT_EQ(connection_->Commands(), file);
    // First the printer is asked whether it holds a job (in a document of its own, which ends
    // before the file's starts), then the file's document.
    const auto received = printer_.Received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(Of(received.front()), Of(driver::JobStatusQueryPacket()));
    const auto all = Packets();
    const auto wake = std::find(all.begin(), all.end(), Of(driver::WakePacket(true)));
    EXPECT_EQ(std::vector<Bytes>(all.begin(), wake),
              (std::vector<Bytes>{Of(driver::JobEndPacket(true)), Of(driver::StatusReportingPacket(false)),
                                  Of(driver::SessionEndPacket())}));
    const std::vector<Bytes> packets(wake, all.end());
    const auto at = [&](const driver::BidiPacket& p) {
        return std::find(packets.begin(), packets.end(), Of(p)) - packets.begin();
    };
    EXPECT_EQ(at(driver::WakePacket(true)), 0);
    EXPECT_LT(at(driver::StatusReportingPacket(true)), at(driver::JobStartPacket(true)));
    EXPECT_LT(at(driver::JobStartPacket(true)), at(driver::JobEndPacket(true)));
    EXPECT_LT(at(driver::JobEndPacket(true)), static_cast<std::ptrdiff_t>(packets.size()));
    EXPECT_EQ(packets.back(), Of(driver::SessionEndPacket()));
    EXPECT_FALSE(Port().Claimed());
}

TEST_F(PipeServerTest, RequestsThatNeedNoPortAreAnsweredWhileATransactionWaitsForTheJobStart) {
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    // The printer takes its time to come up: the job start holds the port meanwhile.
    connection_->HoldOpens(true);
    std::atomic<bool> started = false;
    std::thread job([&] { started = monitor_->StartDocPort(kPort, kPrinter, 3, "label"); });
    ASSERT_TRUE(Eventually([&] { return connection_->OpenWaiting(); }));

    // The filter's transaction waits for the job's start ...
    std::atomic<std::uint32_t> transacted = 0;
    std::vector<std::uint8_t> answer;
    std::thread filter([&] {
        driver::PipeClient client(kPort);
        transacted = client.Transact(kPrinter, Of(driver::GetItemPacket(0x0011)), answer, 64);
    });
    ASSERT_TRUE(Eventually([&] { return server_->PortRequestsPending() == 1; }));
    // ... and a request that needs no port is answered meanwhile.
    driver::PipeClient other(kPort);
    EXPECT_EQ(other.CloseDialogs(kPrinter, false), std::optional<std::uint32_t>(0));
    EXPECT_TRUE(connection_->OpenWaiting());
    EXPECT_EQ(transacted, 0u);

    connection_->HoldOpens(false);
    job.join();
    filter.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(transacted, driver::kPipeReplyData);
    // The printer still sees the transaction after the whole job start.
    const auto packets = Packets();
    const auto at = [&](const driver::BidiPacket& p) {
        return std::find(packets.begin(), packets.end(), Of(p)) - packets.begin();
    };
    EXPECT_EQ(at(driver::WakePacket(true)), 0);
    EXPECT_LT(at(driver::StatusReportingPacket(true)), at(driver::GetItemPacket(0x0011)));
    EXPECT_LT(at(driver::GetItemPacket(0x0011)), static_cast<std::ptrdiff_t>(packets.size()));
    ASSERT_TRUE(monitor_->EndDocPort(kPort));
}

// The filter and the backend of a job start together; here the filter's first transaction
// reaches the daemon before the backend's job start.
TEST_F(PipeServerTest, AJobsTransactionThatComesBeforeItsJobStartIsServedAfterTheStart) {
    PipeServer::Options options;
    options.jobStartWait = 10min;  // only the job's start ends the wait, however loaded the machine
    server_ = std::make_unique<PipeServer>(*monitor_, kPort, options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;

    const Bytes query = Of(driver::GetItemPacket(0x0011));
    std::atomic<std::uint32_t> transacted = 0;
    std::vector<std::uint8_t> answer;
    std::jthread filter([&] {
        driver::PipeClient client(kPort);
        transacted = client.Transact(kPrinter, query, answer, 64, 3);
    });
    ASSERT_TRUE(Eventually([&] { return server_->JobStartWaits() == 1; }));
    // No session of its own: nothing has reached the printer, the port is free for the job.
    EXPECT_FALSE(connection_->IsOpen());
    EXPECT_FALSE(Port().Claimed());

    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, 3, "label"));
    filter.join();
    EXPECT_EQ(transacted, driver::kPipeReplyData);
    EXPECT_TRUE(driver::BidiPacket::Parse(answer).Answers(driver::GetItemPacket(0x0011)));
    // The printer sees the job start first, then the transaction inside the job's session.
    const auto packets = Packets();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.front(), Of(driver::WakePacket(true)));
    const auto at = [&](const Bytes& p) {
        return std::find(packets.begin(), packets.end(), p) - packets.begin();
    };
    EXPECT_LT(at(Of(driver::StatusReportingPacket(true))), at(query));
    EXPECT_EQ(at(query), static_cast<std::ptrdiff_t>(packets.size()) - 1);
    EXPECT_TRUE(Port().Claimed());
    // The job's next transaction finds its job started and waits for nothing.
    driver::PipeClient client(kPort);
    EXPECT_EQ(client.Transact(kPrinter, query, answer, 64, 3), driver::kPipeReplyData);
    EXPECT_EQ(server_->JobStartWaits(), 1u);
    ASSERT_TRUE(monitor_->EndDocPort(kPort));
}

// A transaction that comes while a job starts goes to the printer before the job's data, even
// when its thread gets the port only after the job's first data was offered (a loaded
// machine): written between two writes of one command, it would be printed as a part of the
// label, and its reply would never come.
TEST_F(PipeServerTest, ATransactionDuringAJobStartGoesBeforeTheJobsDataAndNeverIntoIt) {
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, 3, "label"));
    // The transaction's thread is slow to get the port after the start.
    std::unique_lock starting(Port().StartLock());
    const Bytes query = Of(driver::GetItemPacket(0x0011));
    std::optional<PipeReply> reply;
    std::thread asker([&] { reply = Send(Transaction(64, query)); });
    ASSERT_TRUE(Eventually([&] { return Port().Session().DataHeldBack() == 1; }, 30s));

    // Meanwhile the job offers its data, the first command cut in two writes.
    const Bytes data = testing::CommandStream(9000, 7, 4000);
    const auto write = [&](std::span<const std::uint8_t> part) {
        std::size_t done = 0;
        while (done < part.size()) {
            std::size_t written = 0;
            if (!monitor_->WritePort(kPort, part.subspan(done), &written) || written == 0) return;
            done += written;
        }
    };
    const std::size_t cut = 2000;
    std::thread job([&] { write(std::span(data).first(cut)); });
    // The first write has gone, or waits for the transaction.
    ASSERT_TRUE(Eventually(
        [&] { return Port().Session().DataStartWaiting() || !connection_->Commands().empty(); }, 30s));
    starting.unlock();
    asker.join();
    job.join();
    write(std::span(data).subspan(cut));

    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, driver::kPipeReplyData);
    EXPECT_TRUE(driver::BidiPacket::Parse(reply->data).Answers(driver::GetItemPacket(0x0011)));
    EXPECT_EQ(connection_->Commands(), data);
    const auto packets = Packets();
    EXPECT_NE(std::find(packets.begin(), packets.end(), query), packets.end());
    EXPECT_EQ(Port().Session().DataHeldBack(), 0u);
    ASSERT_TRUE(monitor_->EndDocPort(kPort));
}

// A job cancelled before its backend ran never starts on the port: its transaction is served
// as on an idle port after the wait, and the job's next one does not wait again. Only the
// system's own users (the filter) make a transaction wait for a job.
TEST_F(PipeServerTest, AJobsTransactionWithoutItsJobStartIsServedAsOnAnIdlePort) {
    struct Case {
        const char* name;
        uid_t uid;
        std::vector<std::uint32_t> jobs;
        std::size_t waits;
    };
    const Bytes query = Of(driver::GetItemPacket(0x0011));
    const std::vector<Bytes> alone = {query, Of(driver::JobEndPacket(true)),
                                      Of(driver::StatusReportingPacket(false)),
                                      Of(driver::SessionEndPacket())};
    for (const Case& c : {Case{"the filter", 0, {3, 3, 4}, 2}, Case{"a stranger", kStranger, {3}, 0}}) {
        SCOPED_TRACE(c.name);
        PipeServer::Options options;
        options.jobStartWait = 1ms;
        options.mayPrint = [](uid_t) { return QueueAnswer::Allowed; };
        server_ = std::make_unique<PipeServer>(*monitor_, kPort, options);
        for (const std::uint32_t job : c.jobs) {
            const std::size_t before = Packets().size();
            const auto reply = Send(JobTransaction(64, job, query), c.uid);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->result, driver::kPipeReplyData);
            const auto packets = Packets();
            EXPECT_EQ(
                std::vector<Bytes>(packets.begin() + static_cast<std::ptrdiff_t>(before), packets.end()),
                alone);
            EXPECT_FALSE(Port().Claimed());
        }
        EXPECT_EQ(server_->JobStartWaits(), c.waits);
    }
}

TEST_F(PipeServerTest, APrintFileWhileAnotherPrintsIsBusy) {
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    const Bytes file = testing::CommandStream(12000, 6, 1000);
    const auto path = WriteFile("cln2.out", file);
    // The printer takes nothing for now: the first file keeps printing.
    connection_->SetWriteError(PortError::OutOfPaper);
    driver::PipeClient client(kPort);
    ASSERT_EQ(client.SendFile(kPrinter, path), driver::kPipeAccepted);
    EXPECT_TRUE(server_->PrintFileRunning());
    EXPECT_EQ(client.SendFile(kPrinter, path), driver::kPipeBusy);

    connection_->SetWriteError(PortError::None);
    ASSERT_TRUE(Eventually([&] { return !server_->PrintFileRunning(); }, 20s));
    EXPECT_EQ(connection_->Commands(), file);
}

// A job the printer holds waits for its disc, and the printer prints in the order it was
// sent: a command file behind it would print on that job's disc. It is refused as busy, as
// often as asked, and goes once the printer holds nothing.
TEST_F(PipeServerTest, ACommandFileWhileThePrinterHoldsAJobIsBusyUntilItHoldsNone) {
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    const Bytes file = testing::CommandStream(6000, 3, 1000);
    const auto path = WriteFile("cln4.out", file);
    printer_.SetJobActiveAnswers(1000);
    driver::PipeClient client(kPort);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(client.SendFile(kPrinter, path), driver::kPipeBusy) << attempt;
        EXPECT_FALSE(server_->PrintFileRunning());
        EXPECT_FALSE(Port().Claimed());
    }
    EXPECT_TRUE(connection_->Commands().empty());

    // The printer's answer stands for a while; after that it is asked again.
    printer_.SetJobActiveAnswers(0);
    clock_.Advance(PipeServer::kHeldJobRecall);
    ASSERT_EQ(client.SendFile(kPrinter, path), driver::kPipeAccepted);
    ASSERT_TRUE(Eventually([&] { return !server_->PrintFileRunning(); }, 20s));
    EXPECT_EQ(connection_->Commands(), file);
}

// A printer that does not say whether it holds a job may hold one for a disc: the page is
// refused as busy rather than sent behind it.
TEST_F(PipeServerTest, ACommandFileToAPrinterThatDoesNotSayWhetherItHoldsAJobIsBusy) {
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    const auto path = WriteFile("cln4.out", testing::CommandStream(6000, 3, 1000));
    printer_.SetSilent(true);
    driver::PipeClient client(kPort);
    EXPECT_EQ(client.SendFile(kPrinter, path), driver::kPipeBusy);
    EXPECT_FALSE(server_->PrintFileRunning());
    EXPECT_TRUE(connection_->Commands().empty());
}

// Outside a document the claim is held only for a moment (the reader's last read after a
// document's end): a command file waits that out and prints, rather than answering busy once
// and printing when asked again.
TEST_F(PipeServerTest, ACommandFileWaitsOutAClaimHeldForAMoment) {
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    const Bytes file = testing::CommandStream(6000, 3, 1000);
    const auto path = WriteFile("cln4.out", file);
    {
        std::lock_guard lock(Port().ClaimLock());
        Port().SetClaimBitsLocked(MonitorPort::kClaimDocument);
    }
    // The reader lets go once the print has waited a moment on the monitor's clock.
    const std::uint64_t start = clock_.NowMs();
    std::thread reader([this, start] {
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (clock_.NowMs() < start + 200 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        std::lock_guard lock(Port().ClaimLock());
        Port().SetClaimBitsLocked(0);
    });
    driver::PipeClient client(kPort);
    EXPECT_EQ(client.SendFile(kPrinter, path), driver::kPipeAccepted);
    reader.join();
    ASSERT_TRUE(Eventually([&] { return !server_->PrintFileRunning(); }, 20s));
    EXPECT_EQ(connection_->Commands(), file);
}

// The user stopped waiting for a command file (the client hung up) while the printer was asked
// and woken: the file is not printed, the printer gets no command of it, the port is free.
TEST_F(PipeServerTest, ACommandFileWhoseClientHungUpPrintsNothing) {
    const Bytes file = testing::CommandStream(6000, 3, 1000);
    const auto path = WriteFile("cln4.out", file);
    auto pair = ipc::SeqPacketSocket::Pair();
    ASSERT_TRUE(pair);
    std::optional<ipc::SeqPacketSocket> client(std::move(pair->first));
    { const ipc::SeqPacketSocket gone(std::move(pair->second)); }
    ipc::UniqueFd open(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(open.valid());
    const auto reply =
        server_->Dispatch(Request({driver::kPipePrintFile, 0, kPrinter, path.string(), {}, false}),
                          std::move(open), ipc::PeerCredentials{1, 0, 0}, &client);
    EXPECT_FALSE(reply);
    EXPECT_FALSE(server_->PrintFileRunning());
    EXPECT_FALSE(Port().Claimed());
    EXPECT_TRUE(connection_->Commands().empty());
}

TEST_F(PipeServerTest, StrangersUseThePortOnlyWhereTheQueueLetsThemPrint) {
    constexpr uid_t kPrintsHere = 4322;
    PipeServer::Options options;
    options.trusted = {7};
    options.mayPrint = [](uid_t uid) {
        return uid == kPrintsHere ? QueueAnswer::Allowed : QueueAnswer::Refused;
    };
    server_ = std::make_unique<PipeServer>(*monitor_, kPort, options);
    const Bytes write = Request({driver::kPipeWriteNow, 0, kPrinter, "", {1, 2, 3}, false});
    struct Case {
        uid_t uid;
        std::uint32_t result;
    };
    // Root is trusted only when the options say so.
    for (const Case c : {Case{7, 1007}, Case{kPrintsHere, 1007}, Case{kStranger, 1010}, Case{0, 1010}}) {
        const auto reply = Send(write, c.uid);
        ASSERT_TRUE(reply) << c.uid;
        EXPECT_EQ(reply->result, c.result) << c.uid;
    }
    EXPECT_EQ(connection_->BytesTaken(), 6u);  // the two writes served, nothing of the others
    EXPECT_TRUE(PipeServer::Trusted(ipc::PeerCredentials{1, 7, 0}, options.trusted));
    EXPECT_FALSE(PipeServer::Trusted(std::nullopt, options.trusted));
}

TEST_F(PipeServerTest, TheSocketIsOpenToEveryLocalUserInAFolderOnlyRootWrites) {
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    const auto path = driver::PipeClient::SocketPath(kPort);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    server_->Stop();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PipeServerTest, AnUnknownCodeGetsNoAnswerAndTheClientReportsFailure) {
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    auto socket = ipc::SeqPacketSocket::Connect(driver::PipeClient::SocketPath(kPort));
    ASSERT_TRUE(socket);
    const Bytes unknown = {0xED, 0x03, 0, 0, 8, 0, 0, 0};
    ASSERT_TRUE(socket->Send(unknown));
    EXPECT_FALSE(socket->Receive(64, 5s));  // the server hung up without a word

    // The server goes on serving.
    std::vector<std::uint8_t> reply;
    driver::PipeClient client(kPort);
    EXPECT_EQ(client.Transact(kPrinter, Of(driver::GetItemPacket(0x0011)), reply, 4), driver::kPipeReplyData);
}

// The fair share of the port: a client of the socket as a user the queue lets print, whose
// requests wait while the printer takes its time to come up for the first of them.
class PortShareTest : public PipeServerTest {
protected:
    void StartServer(std::chrono::milliseconds deadline = PipeServer::kPortRequestDeadline) {
        PipeServer::Options options;
        options.trusted = {};  // the test's own user is one the queue lets print
        options.mayPrint = [](uid_t) { return QueueAnswer::Allowed; };
        options.portRequestDeadline = deadline;
        server_ = std::make_unique<PipeServer>(*monitor_, kPort, options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    // A connection that has sent `request`.
    static ipc::SeqPacketSocket Sent(const Bytes& request) {
        auto socket = ipc::SeqPacketSocket::Connect(driver::PipeClient::SocketPath(kPort));
        EXPECT_TRUE(socket);
        EXPECT_TRUE(socket->Send(request));
        return std::move(*socket);
    }
    // The result of the reply on `socket`; 0 when none came.
    static std::uint32_t Result(ipc::SeqPacketSocket& socket, std::chrono::milliseconds timeout = 20s) {
        const auto reply = socket.Receive(4096, timeout);
        const auto parsed = reply ? driver::ParsePipeReply(*reply) : std::nullopt;
        return parsed ? parsed->result : 0;
    }
    // A first transaction that holds the port thread until the printer comes up.
    ipc::SeqPacketSocket HoldThePort() {
        connection_->HoldOpens(true);
        auto first = Sent(Transaction(64, Of(driver::GetItemPacket(0x0011))));
        EXPECT_TRUE(Eventually([&] { return connection_->OpenWaiting(); }));
        return first;
    }
    bool PrinterGot(const driver::BidiPacket& packet) const {
        const auto packets = Packets();
        return std::find(packets.begin(), packets.end(), Of(packet)) != packets.end();
    }
};

TEST_F(PortShareTest, AUsersRequestPastHisShareIsRefusedAtOnceAndTheOthersAreServed) {
    StartServer();
    auto first = HoldThePort();
    std::vector<ipc::SeqPacketSocket> share;
    for (std::size_t i = 0; i < PipeServer::kPortSharePerUser; ++i)
        share.push_back(Sent(Transaction(64, Of(driver::GetItemPacket(0x0011)))));
    ASSERT_TRUE(
        Eventually([&] { return server_->PortRequestsPending() == 1 + PipeServer::kPortSharePerUser; }));

    // The sixth: the failure reply while the port is still held, without a place taken.
    auto sixth = Sent(Transaction(64, Of(driver::GetItemPacket(0x0012))));
    EXPECT_EQ(Result(sixth), driver::kPipeFailed);
    EXPECT_TRUE(connection_->OpenWaiting());
    EXPECT_EQ(server_->PortRequestsPending(), 1 + PipeServer::kPortSharePerUser);

    connection_->HoldOpens(false);
    EXPECT_EQ(Result(first), driver::kPipeReplyData);
    for (auto& socket : share) EXPECT_EQ(Result(socket), driver::kPipeReplyData);
    EXPECT_FALSE(PrinterGot(driver::GetItemPacket(0x0012)));
}

TEST_F(PortShareTest, ARequestWhoseClientWentAwayNeverReachesThePrinter) {
    StartServer();
    auto first = HoldThePort();
    {
        auto gone = Sent(Transaction(64, Of(driver::GetItemPacket(0x0013))));
        ASSERT_TRUE(Eventually([&] { return server_->PortRequestsPending() == 2; }));
    }  // the client gives up
    auto waits = Sent(Transaction(64, Of(driver::GetItemPacket(0x0012))));
    connection_->HoldOpens(false);
    EXPECT_EQ(Result(first), driver::kPipeReplyData);
    EXPECT_EQ(Result(waits), driver::kPipeReplyData);
    ASSERT_TRUE(Eventually([&] { return server_->PortRequestsPending() == 0; }));
    EXPECT_EQ(server_->PortRequestsServed(), 2u);
    EXPECT_TRUE(PrinterGot(driver::GetItemPacket(0x0012)));
    EXPECT_FALSE(PrinterGot(driver::GetItemPacket(0x0013)));
}

TEST_F(PortShareTest, ARequestStillWaitingAtItsDeadlineGetsTheFailureReply) {
    StartServer(300ms);
    auto first = HoldThePort();
    auto late = Sent(Transaction(64, Of(driver::GetItemPacket(0x0013))));
    EXPECT_EQ(Result(late), driver::kPipeFailed);
    EXPECT_TRUE(connection_->OpenWaiting());  // answered while the port was still held
    connection_->HoldOpens(false);
    EXPECT_EQ(Result(first), driver::kPipeReplyData);
    ASSERT_TRUE(Eventually([&] { return server_->PortRequestsPending() == 0; }));
    EXPECT_FALSE(PrinterGot(driver::GetItemPacket(0x0013)));
}

TEST_F(PipeServerTest, AStrangersFloodOfRefusedRequestsCostsTheLogALineWithTheCount) {
    PipeServer::Options options;
    options.trusted = {};  // the test's own user is a stranger
    std::string error;
    server_ = std::make_unique<PipeServer>(*monitor_, kPort, options);
    ASSERT_TRUE(server_->Start(&error)) << error;
    const Bytes write = Request({driver::kPipeWriteNow, 0, kPrinter, "", {1, 2, 3}, false});
    const Bytes query = Transaction(64, Of(driver::GetItemPacket(0x0011)));
    constexpr int kEach = 150;
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEach; ++i) {
        for (const Bytes* request : {&write, &query}) {
            auto socket = ipc::SeqPacketSocket::Connect(driver::PipeClient::SocketPath(kPort));
            ASSERT_TRUE(socket);
            ASSERT_TRUE(socket->Send(*request));
            const auto reply = socket->Receive(64, 20s);
            ASSERT_TRUE(reply) << i;
            EXPECT_EQ(driver::ParsePipeReply(*reply)->result, driver::kPipeFailed);
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    server_->Stop();
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(log.substr(at, end - at));

    // A line at the first refusal and one per interval after, each with the count left out
    // since the last; the rest counted at the stop. Every refusal is told, in a line or a count.
    const std::string prefix = std::string("qovaslm: ") + kPort + ": ";
    const std::string uid = std::to_string(::geteuid());
    const std::regex written(
        "refused request 100[13] of uid " + uid +
        ": the queue does not let it print(?: \\(([0-9]+) more like it not written\\))?");
    const std::regex counted("([0-9]+) more refusals of uid " + uid +
                             " not written: the queue does not let it print");
    ASSERT_GE(lines.size(), 2u) << log;
    EXPECT_LE(lines.size(), 2u + static_cast<std::size_t>(took / RefusalLog::kInterval)) << log;
    EXPECT_EQ(lines.front(),
              prefix + "refused request 1001 of uid " + uid + ": the queue does not let it print");
    int told = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].starts_with(prefix)) << lines[i];
        const std::string text = lines[i].substr(prefix.size());
        std::smatch match;
        if (i + 1 < lines.size()) {
            ASSERT_TRUE(std::regex_match(text, match, written)) << text;
            told += 1 + (match[1].matched ? std::stoi(match[1].str()) : 0);
        } else {
            ASSERT_TRUE(std::regex_match(text, match, counted)) << text;
            told += std::stoi(match[1].str());
        }
    }
    EXPECT_EQ(told, 2 * kEach);
    EXPECT_EQ(connection_->BytesTaken(), 0u);
}

}  // namespace
}  // namespace brisquel::monitor

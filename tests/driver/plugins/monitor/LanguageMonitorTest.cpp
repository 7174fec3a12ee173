// The monitor's port entries against the virtual printer on a manual clock: the packets of a
// job's start and end, the flush of a job cut short, writes held while a dialog is open, and
// the communication-not-available question at a document start.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <numeric>

#include "FakePorts.h"
#include "JobStreams.h"
#include "common/ManualClock.h"
#include "driver/formatter/Packets.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::Eventually;
using testing::PrinterConnection;

constexpr const char* kPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kPrinter = "Disc Printer";
constexpr std::uint32_t kJob = 7;

// Shows dialogs as the silent presenter does; answers the communication question from a list
// (nobody answers once it is empty) and may make the printer reachable after an answer.
class AnsweringPresenter final : public DialogPresenter {
public:
    void ShowPaperOutDlg(StatusPopupRecord& r) override { inner_.ShowPaperOutDlg(r); }
    void ShowPaperOut2Dlg(StatusPopupRecord& r) override { inner_.ShowPaperOut2Dlg(r); }
    void ShowCancelPrintDlg(StatusPopupRecord& r) override { inner_.ShowCancelPrintDlg(r); }
    void ShowPaperJamDlg(StatusPopupRecord& r) override { inner_.ShowPaperJamDlg(r); }
    void ShowPrintingFailureDlg(StatusPopupRecord& r) override { inner_.ShowPrintingFailureDlg(r); }
    void CloseDialog(StatusPopupRecord& r) override { inner_.CloseDialog(r); }
    std::uint32_t ShowCommNotAvailDlg(std::string_view) override {
        ++asked;
        if (asked == reachableAfter && connection != nullptr) connection->SetReachable(true);
        if (answers.empty()) return kCommNoAnswer;
        const std::uint32_t answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<std::uint32_t> answers;
    int asked = 0;
    int reachableAfter = 0;
    PrinterConnection* connection = nullptr;

private:
    SilentDialogPresenter inner_;
};

// A command stream of about `size` bytes in swaths of 1000 data bytes; without its job end it
// stops in the middle of a swath.
Bytes JobStream(std::size_t size, bool withJobEnd) {
    Bytes stream = testing::CommandStream(size + 2000, 9, 1000);
    if (!withJobEnd) stream.resize(stream.size() - kJobEndCommand.size() - 500);
    return stream;
}

class LanguageMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { presenter_.connection = connection_; }

    // The monitor with the prepared connection as its only port.
    void Open() {
        LanguageMonitor::Options options;
        options.clock = &clock_;
        options.realWaitSlice = testing::kRealWaitSlice;
        options.presenter = &presenter_;
        options.connect = [this](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::move(owned_);
        };
        monitor_ = std::make_unique<LanguageMonitor>(std::move(options));
        ASSERT_TRUE(monitor_->OpenPortEx(kPort, kPrinter));
    }

    void WriteAll(const Bytes& stream) {
        std::size_t done = 0;
        while (done < stream.size()) {
            std::size_t written = 0;
            const auto piece = std::span<const std::uint8_t>(stream).subspan(
                done, std::min<std::size_t>(kMaxPiece, stream.size() - done));
            ASSERT_TRUE(monitor_->WritePort(kPort, piece, &written));
            ASSERT_GT(written, 0u);
            done += written;
        }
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

    static Bytes Of(const driver::BidiPacket& p) {
        const auto b = p.bytes();
        return {b.begin(), b.end()};
    }

    static constexpr std::size_t kMaxPiece = 4096;
    test::TempRoot root_;
    ManualClock clock_;
    sim::StatusPrinter printer_;
    AnsweringPresenter presenter_;
    std::unique_ptr<PrinterConnection> owned_ = std::make_unique<PrinterConnection>(printer_);
    PrinterConnection* connection_ = owned_.get();
    std::unique_ptr<LanguageMonitor> monitor_;
};

// Out of threads (a user at the system's process limit): opening the port fails with its
// reason instead of ending the daemon, and the monitor holds no half-opened port.
TEST_F(LanguageMonitorTest, APortWithoutAReaderThreadIsNotOpenedAndTheMonitorGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a user at its process limit";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A user of its own, with this process as its only one and a limit of one.
        const rlimit one{1, 1};
        if (::setgid(65533) != 0 || ::setuid(65533) != 0 || ::setrlimit(RLIMIT_NPROC, &one) != 0) ::_exit(2);
        LanguageMonitor::Options options;
        options.clock = &clock_;
        options.realWaitSlice = testing::kRealWaitSlice;
        options.connect = [this](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::move(owned_);
        };
        try {
            LanguageMonitor monitor(std::move(options));
            std::string error;
            const bool opened = monitor.OpenPortEx(kPort, kPrinter, &error);
            const bool right = !opened && monitor.Find(kPort) == nullptr &&
                               error.find("no thread could be started") != std::string::npos;
            ::_exit(right ? 0 : 1);
        } catch (...) {
            ::_exit(3);  // what would have ended the daemon
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened or no reason given; 3: an exception escaped";
}

TEST_F(LanguageMonitorTest, AJobStartsAndEndsWithItsPacketsAndNeedsNoFlush) {
    Open();
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));
    EXPECT_TRUE(monitor_->Find(kPort)->Claimed());
    EXPECT_EQ(Packets(),
              (std::vector<Bytes>{Of(driver::WakePacket(true)), Of(driver::StatusReportingPacket(true))}));

    const Bytes stream = JobStream(20000, true);
    WriteAll(stream);
    ASSERT_TRUE(monitor_->EndDocPort(kPort));

    EXPECT_EQ(connection_->Commands(), stream);  // no flush after a complete job
    EXPECT_EQ(Packets(),
              (std::vector<Bytes>{Of(driver::WakePacket(true)), Of(driver::StatusReportingPacket(true)),
                                  Of(driver::JobEndPacket(true)), Of(driver::StatusReportingPacket(false)),
                                  Of(driver::SessionEndPacket())}));
    EXPECT_FALSE(monitor_->Find(kPort)->Claimed());
    EXPECT_FALSE(connection_->IsOpen());
}

TEST_F(LanguageMonitorTest, AJobCutShortIsFlushed) {
    Open();
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));
    const Bytes stream = JobStream(10000, false);
    WriteAll(stream);
    const std::uint64_t before = connection_->BytesTaken();
    ASSERT_TRUE(monitor_->EndDocPort(kPort));
    // The flush completes the swath the stream stopped in (a byte outside a packet would be
    // read as no command), then ends the printer's job as the formatter ends a document, so
    // that the next job's data is a job of its own.
    Bytes expected = stream;
    expected.resize(stream.size() + 500, 0);
    for (const auto& packet : {formatter::EndOfOutputPacket(), formatter::JobEndPacket()})
        expected.insert(expected.end(), packet.begin(), packet.end());
    EXPECT_EQ(connection_->Commands(), expected);
    EXPECT_LT(connection_->BytesTaken(), before + 516 + BidiSession::kFlushBlockBytes);
    EXPECT_EQ(Packets().back(), Of(driver::SessionEndPacket()));  // the printer took commands again
}

TEST_F(LanguageMonitorTest, WritesWaitWhileTheOutOfPaperDialogIsOpen) {
    Open();
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    BidiSession& session = monitor_->Find(kPort)->Session();
    ASSERT_TRUE(Eventually([&] { return session.DialogOpen() && session.DialogId() == kPaperOutDialog; }));

    const Bytes piece = JobStream(4096, false);
    const std::uint64_t before = clock_.NowMs();
    std::size_t written = 99;
    ASSERT_TRUE(monitor_->WritePort(kPort, piece, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_GE(clock_.NowMs() - before, 4u * 2000u);
    EXPECT_TRUE(connection_->Commands().empty());

    // Paper loaded: the printer reports ready, the dialog closes and the rest goes out.
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::Ready));
    ASSERT_TRUE(Eventually([&] { return !session.DialogOpen(); }));
    ASSERT_TRUE(monitor_->WritePort(kPort, piece, &written));
    EXPECT_EQ(written, piece.size());
    ASSERT_TRUE(monitor_->EndDocPort(kPort));
}

TEST_F(LanguageMonitorTest, CommNotAvailableCancelledFailsTheStartAndIsRemembered) {
    Open();
    connection_->SetReachable(false);
    presenter_.answers = {kCommCancel};
    bool cancelled = false;
    EXPECT_FALSE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label", nullptr, &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(presenter_.asked, 1);
    EXPECT_EQ(driver::PrinterSettings(kPrinter).ReadDword("CommNotAvailCanceled"), 1u);
    EXPECT_FALSE(monitor_->Find(kPort)->Claimed());
    EXPECT_TRUE(printer_.Received().empty());
}

TEST_F(LanguageMonitorTest, CommNotAvailableContinueTriesAgainUntilThePrinterIsThere) {
    Open();
    connection_->SetReachable(false);
    presenter_.answers = {kCommContinue, kCommContinue, kCommContinue};
    presenter_.reachableAfter = 2;
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));
    EXPECT_EQ(presenter_.asked, 2);
    EXPECT_EQ(driver::PrinterSettings(kPrinter).ReadDword("CommNotAvailCanceled"), 0u);
    ASSERT_TRUE(monitor_->EndDocPort(kPort));
}

TEST_F(LanguageMonitorTest, NobodyAnsweringOrATransactionFailsTheStartWithoutAWrite) {
    Open();
    connection_->SetReachable(false);
    bool cancelled = true;
    EXPECT_FALSE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label", nullptr, &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(presenter_.asked, 1);
    EXPECT_FALSE(monitor_->StartDocPort(kPort, kPrinter, kJob, LanguageMonitor::kTransactionDocument));
    EXPECT_EQ(presenter_.asked, 1);  // a transaction never asks
    EXPECT_FALSE(driver::PrinterSettings(kPrinter).ReadDword("CommNotAvailCanceled"));
}

TEST_F(LanguageMonitorTest, APortWriteOutsideADocumentOpensAndClosesThePort) {
    Open();
    const auto port = monitor_->Find("QOVAS:/TMP/VIRTUAL-PRINTER.SOCK");  // any case
    ASSERT_TRUE(port);
    const Bytes bytes = JobStream(100, true);
    EXPECT_EQ(port->WriteToPort(bytes).bytes, bytes.size());
    EXPECT_EQ(connection_->Opens(), 1);
    EXPECT_FALSE(connection_->IsOpen());
    EXPECT_FALSE(port->Claimed());
    EXPECT_EQ(connection_->Commands(), bytes);
}

TEST_F(LanguageMonitorTest, EntriesForAPortThatIsNotOpenFail) {
    Open();
    std::size_t written = 5;
    EXPECT_FALSE(monitor_->StartDocPort("qovas:/other", kPrinter, kJob, "label"));
    EXPECT_FALSE(monitor_->WritePort("qovas:/other", Bytes(10), &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(monitor_->EndDocPort("qovas:/other"));
    EXPECT_FALSE(monitor_->ClosePort("qovas:/other"));
    EXPECT_TRUE(monitor_->ClosePort(kPort));
    EXPECT_FALSE(monitor_->Find(kPort));
}

}  // namespace
}  // namespace brisquel::monitor

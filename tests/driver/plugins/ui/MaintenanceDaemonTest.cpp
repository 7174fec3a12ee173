// The maintenance page and the cartridge wizard against the language monitor's port server
// with the virtual printer behind it: what the printer receives through the port.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>
#include <iterator>

#include "common/ManualClock.h"
#include "driver/plugins/common/MaintenanceFiles.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "driver/plugins/ui/AlignmentPromptDialog.h"
#include "driver/plugins/ui/CartridgeWizardDialog.h"
#include "driver/plugins/ui/MaintenancePage.h"
#include "platform/spooler/CupsSpooler.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/driver/plugins/monitor/FakePorts.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The same string opens the port on the monitor, names the port the pipe server serves and becomes
// the queue's device URI in SetUp, so all three change together.
constexpr const char* kPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kPrinter = "disc1";

// Copies the packet into a plain vector, so that packets can be compared by value and searched for
// with std::find.
Bytes Of(const BidiPacket& packet) {
    return {packet.bytes().begin(), packet.bytes().end()};
}

// Joins the page's access, the pipe server, the language monitor and the virtual printer in one
// process. Member order matters: printer_ exists before the connection that refers to it, and
// claim_ before the server that is given its address.
class MaintenanceDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        monitor::LanguageMonitor::Options options;
        options.clock = &clock_;
        options.realWaitSlice = monitor::testing::kRealWaitSlice;
        // The single connection is handed over by move. After the first call owned_ is null, so a
        // second call would return a null connection.
        options.connect = [this](std::string_view) -> std::unique_ptr<monitor::PortConnection> {
            return std::move(owned_);
        };
        monitor_ = std::make_unique<monitor::LanguageMonitor>(std::move(options));
        ASSERT_TRUE(monitor_->OpenPortEx(kPort, kPrinter));
        monitor::PipeServer::Options serverOptions;
        serverOptions.claim = &claim_;
        server_ = std::make_unique<monitor::PipeServer>(*monitor_, kPort, std::move(serverOptions));
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;

        // Every test starts with types 3 and 1 stored and no alignment pending. The wizard test
        // relies on this to show that 7 and 6 replaced them.
        ASSERT_TRUE(settings_.WriteCartridges(3, 1));
        ASSERT_TRUE(settings_.WriteAlignNeed(0));
        spooler::PrinterInfo info;
        info.name = kPrinter;
        info.deviceUri = kPort;
        // Nothing here goes through the scheduler: the queue is bidirectional.
        access_ = MakeMaintenanceAccess(std::make_shared<spooler::CupsSpooler>("/nonexistent"), info);
        // Without bidi the actions would not go through the port server, and the packet checks
        // below would test nothing.
        ASSERT_TRUE(access_.bidi);
    }
    // The server was built on a reference to the monitor, so it has to go first.
    void TearDown() override {
        server_.reset();
        monitor_.reset();
    }

    // What the host sent, job status queries left out.
    std::vector<Bytes> Packets() const {
        std::vector<Bytes> out;
        // A packet is left out only if every byte equals a freshly built query. The others keep
        // their order, which lets a test compare their positions.
        const Bytes query = Of(JobStatusQueryPacket());
        for (const auto& packet : printer_.Received()) {
            if (Of(packet) != query) out.push_back(Of(packet));
        }
        return out;
    }

    brisquel::test::TempRoot root_;
    ManualClock clock_;
    sim::StatusPrinter printer_;
    std::unique_ptr<monitor::PortConnection> owned_ =
        std::make_unique<monitor::testing::PrinterConnection>(printer_);
    // Taken while owned_ still holds the object, hence declared after it. Once SetUp has opened
    // the port this is a plain observer of a connection owned elsewhere, so it must not be used
    // after the monitor is reset.
    monitor::testing::PrinterConnection* connection_ =
        static_cast<monitor::testing::PrinterConnection*>(owned_.get());
    std::unique_ptr<monitor::LanguageMonitor> monitor_;
    monitor::PortClaim claim_;
    std::unique_ptr<monitor::PipeServer> server_;
    PrinterSettings settings_{kPrinter};
    MaintenanceAccess access_;
};

TEST_F(MaintenanceDaemonTest, NozzleCheckSendsTheCleaningFileBetweenTheJobPackets) {
    const auto path = MaintenanceFilePath(MaintenanceAction::NozzleCheck, 2);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An empty file would equal an empty command stream, and the comparison below would pass with
    // nothing sent.
    ASSERT_FALSE(file.empty());

    MaintenancePage page(access_);
    test::MessageBoxAnswerer boxes(QMessageBox::Cancel);
    page.findChild<QPushButton*>("1005")->click();
    EXPECT_EQ(boxes.texts(), QStringList{"The nozzle check page was sent to the printer."});
    // The message comes up while the server may still be passing the file on, so the test waits
    // for the run to end, for 20 seconds at most, before it looks at what arrived.
    ASSERT_TRUE(test::ProcessUntil([&] { return !server_->PrintFileRunning(); }, 20s));

    EXPECT_EQ(connection_->Commands(), file);
    const auto packets = Packets();
    // The page's questions (all items, then the printer's state), then the file's job: the
    // job start before the file and the job end after it.
    const auto from = [&](std::size_t start, const BidiPacket& packet) {
        return static_cast<std::size_t>(
            std::find(packets.begin() + static_cast<std::ptrdiff_t>(start), packets.end(), Of(packet)) -
            packets.begin());
    };
    // Each search begins where the previous one matched, so four hits prove the order. A miss
    // returns packets.size() and carries on: with 10 packets, a missing state question gives 10
    // for state, start and end alike, and the checks below fail.
    const std::size_t all = from(0, GetAllItemsPacket());
    const std::size_t state = from(all, GetItemPacket(items::kPrinterState));
    const std::size_t start = from(state, JobStartPacket(true));
    const std::size_t end = from(start, JobEndPacket(true));
    EXPECT_LT(all, packets.size());
    EXPECT_LT(state, packets.size());
    EXPECT_LT(start, packets.size());
    EXPECT_LT(end, packets.size());
}

// The printer holds a job for its disc: the cleaning page would print on that disc. The
// check is refused with one message, as often as it is asked for, and nothing is printed.
TEST_F(MaintenanceDaemonTest, NozzleCheckWhileThePrinterHoldsAJobSaysBusyOnceAndSendsNothing) {
    // The count is large so that the printer still reports the held job at the second attempt.
    printer_.SetJobActiveAnswers(1000);
    MaintenancePage page(access_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // Retry is the answer given to any box. A refusal that offered another try would go round
        // again and add a second text, which the one-element list below rules out.
        test::MessageBoxAnswerer boxes(QMessageBox::Retry);
        page.findChild<QPushButton*>("1005")->click();
        EXPECT_EQ(boxes.texts(), QStringList{"This functionality is not available while printer is busy."});
    }
    EXPECT_FALSE(server_->PrintFileRunning());
    EXPECT_TRUE(connection_->Commands().empty());
    const auto packets = Packets();
    EXPECT_EQ(std::find(packets.begin(), packets.end(), Of(JobStartPacket(true))), packets.end());
}

// While a run holds the printer every action of the page is refused at once, with one
// message, before the user or the printer is asked anything: no wizard, no "Prepare for
// Alignment", no question to the printer. Once the run has ended the action goes on.
TEST_F(MaintenanceDaemonTest, EveryActionDuringARunIsRefusedBeforeItAsksAnything) {
    // The server was given the address of this claim, so taking it here looks to the page like a
    // run in progress. The same number is needed to end it.
    ASSERT_TRUE(claim_.Take(1));
    MaintenancePage page(access_);
    for (const int button : {kIdAlignCartridges, kIdCheckNozzles, kIdInstallCartridge}) {
        SCOPED_TRACE(button);
        test::MessageBoxAnswerer boxes(QMessageBox::Ok);
        // Any dialog that did come up would be cancelled and its id recorded, so an empty list
        // proves that none was shown.
        test::DialogPresser dialogs(kIdCancel);
        page.findChild<QPushButton*>(QString::number(button))->click();
        EXPECT_EQ(boxes.texts(), QStringList{"This functionality is not available while printer is busy."});
        EXPECT_TRUE(dialogs.ids().empty());
    }
    // Packets() drops job status queries, so the checks cover the page's own questions: all items
    // and the device identifier.
    const auto packets = Packets();
    EXPECT_EQ(std::find(packets.begin(), packets.end(), Of(GetAllItemsPacket())), packets.end());
    EXPECT_EQ(std::find(packets.begin(), packets.end(), Of(GetItemPacket(items::kDeviceIdentifier))),
              packets.end());
    EXPECT_TRUE(connection_->Commands().empty());

    // The same page object is used again, which shows that the earlier refusals left no state
    // behind in it.
    claim_.End(1);
    test::MessageBoxAnswerer boxes(QMessageBox::Ok);
    test::DialogPresser dialogs(kIdCancel);
    page.findChild<QPushButton*>(QString::number(kIdAlignCartridges))->click();
    EXPECT_EQ(dialogs.ids(), std::vector<int>{kAlignmentPromptDialog});
    EXPECT_FALSE(boxes.texts().contains("This functionality is not available while printer is busy."));
}

TEST_F(MaintenanceDaemonTest, WizardReadsTheSlotsAndSendsTheChosenCartridges) {
    printer_.InsertCartridge(0, 7);
    printer_.SetItem(BidiItem::Number(items::kDetectedSecond, 1, 0));  // right slot empty
    test::MessageBoxAnswerer boxes;
    CartridgeWizardDialog wizard(kInstallWizardDialog, access_);
    // Index 1 of the left list is type 7, the cartridge inserted above.
    wizard.combo(WizardSlot::Left)->setCurrentIndex(1);
    EXPECT_TRUE(wizard.newButton(WizardSlot::Left)->isEnabled());
    wizard.combo(WizardSlot::Right)->setCurrentIndex(0);
    EXPECT_EQ(boxes.texts(), QStringList{"Insert cartridge into carrier slot."});
    EXPECT_FALSE(wizard.newButton(WizardSlot::Right)->isEnabled());

    // Filling the slot and choosing again is enough to recover; the wizard need not be reopened.
    // Index 1 of the right list is type 6.
    printer_.InsertCartridge(1, 6);
    wizard.combo(WizardSlot::Right)->setCurrentIndex(1);
    EXPECT_TRUE(wizard.newButton(WizardSlot::Right)->isEnabled());
    wizard.findChild<QPushButton*>("1")->click();
    ASSERT_TRUE(wizard.ended());
    // Still the one message from the empty slot: Continue added none.
    EXPECT_EQ(boxes.texts().size(), 1) << boxes.texts().join(" | ").toStdString();

    std::uint32_t left = 0;
    std::uint32_t right = 0;
    ASSERT_TRUE(settings_.ReadCartridges(&left, &right));
    EXPECT_EQ(left, 7u);
    EXPECT_EQ(right, 6u);
    const auto packets = Packets();
    auto sent = [&](const BidiPacket& packet) {
        Bytes wanted = Of(packet);
        // The packets arrive with the reply flag set in byte 3, while the builders' packets are
        // compared without it, so the flag is added before the exact match.
        wanted[3] |= BidiPacket::kFlagReplyWanted;
        return std::find(packets.begin(), packets.end(), wanted) != packets.end();
    };
    EXPECT_TRUE(sent(SetCartridgesPacket(7, 6)));
    // Neither slot was answered as used, so the counters of both types are zeroed.
    EXPECT_TRUE(sent(ZeroInkCountersPacket(7)));
    EXPECT_TRUE(sent(ZeroInkCountersPacket(6)));
    EXPECT_EQ(printer_.ItemValue(items::kDeclaredLeft), CartridgeCode(7));
}

}  // namespace
}  // namespace brisquel::driver::ui

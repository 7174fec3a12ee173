// The maintenance page as installed, where the printer maker's command files do not ship: a
// queue of a private scheduler, the qovaslm daemon on its port and the virtual printer behind
// it, with the data folder laid out as `cmake --install` lays it out. Each print action of the
// page says that the files are missing and sends the printer nothing; once a site puts the
// files in that folder, the same actions print them and the box is not shown.
#include <gtest/gtest.h>
#include <signal.h>

#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "driver/plugins/common/MaintenanceFiles.h"
#include "driver/plugins/common/MaintenancePrints.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/ui/AlignmentPromptDialog.h"
#include "driver/plugins/ui/MaintenanceAccess.h"
#include "driver/plugins/ui/MaintenancePage.h"
#include "platform/spooler/CupsSpooler.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/driver/plugins/monitor/ChildRun.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/support/PrivateCupsdTest.h"
#include "tests/support/QtApp.h"

namespace brisquel::driver::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FileText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

class MaintenanceWithoutFilesTest : public brisquel::test::PrivateCupsdTest {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        brisquel::test::EnsureQtApp();
        // The installed data folder: the build tree's, but for the maintenance command files,
        // which are the build's test data and never installed. The programs read it from
        // the test root ($BRISQUEL_ROOT/share/brisquel) as from an installation's prefix.
        const fs::path installed = root_.path() / "share" / "brisquel";
        fs::create_directories(installed);
        fs::copy(brisquel::test::BuildDir() / "share" / "brisquel", installed, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(installed))
            if (entry.path().extension() == ".out") makersFiles_.push_back(entry.path());
        ASSERT_FALSE(makersFiles_.empty());
        for (const auto& file : makersFiles_) fs::remove(file);
        for (auto action : {MaintenanceAction::NozzleCheck, MaintenanceAction::Alignment})
            ASSERT_FALSE(fs::exists(MaintenanceFilePath(action, 2)));

        PrivateCupsdTest::SetUp();
        if (HasFatalFailure()) return;
        port_ = "qovas:" + (root_.path() / "p").string();
        ASSERT_TRUE(cupsd_->AddPrinter("disc1", port_)) << cupsd_->error();
        ASSERT_TRUE(cupsd_->AddPrinter("plain", "file:///dev/null")) << cupsd_->error();
        for (const char* queue : {"disc1", "plain"}) {
            const PrinterSettings settings(queue);
            ASSERT_TRUE(settings.WriteCartridges(3, 1));
            ASSERT_TRUE(settings.WriteAlignNeed(0));
        }

        ASSERT_TRUE(socketPrinter_.Listen(root_.path() / "p"));
        socketPrinter_.Start();
        daemon_ = std::make_unique<monitor::testing::ChildRun>(brisquel::test::BuildDir() / "bin" / "qovaslm",
                                                               std::vector<std::string>{},
                                                               std::vector<std::string>{}, -1, DaemonLog());
        ASSERT_TRUE(daemon_->Started());
        ASSERT_TRUE(test::ProcessUntil([&] { return fs::exists(PipeClient::SocketPath(port_)); }, 30s))
            << FileText(DaemonLog());
    }
    void TearDown() override {
        if (daemon_) {
            daemon_->Signal(SIGTERM);
            daemon_->Wait(60);
        }
        socketPrinter_.Stop();
        PrivateCupsdTest::TearDown();
    }

    fs::path DaemonLog() const { return root_.path() / "qovaslm.err"; }

    // Where the build's placeholders for the maker's command files would be installed.
    std::vector<fs::path> makersFiles_;

    // How many of the packets the printer received are `wanted` (its flags aside).
    std::size_t Received(const BidiPacket& wanted) const {
        std::size_t count = 0;
        for (const BidiPacket& packet : printer_.Received())
            count +=
                packet.kind() == wanted.kind() && std::ranges::equal(packet.selector(), wanted.selector());
        return count;
    }

    std::string port_;
    sim::StatusPrinter printer_;
    sim::SocketPrinter socketPrinter_{printer_, {}};
    std::unique_ptr<monitor::testing::ChildRun> daemon_;
};

TEST_F(MaintenanceWithoutFilesTest, EachPrintActionSaysTheFilesAreMissingAndSendsNothing) {
    const struct {
        const char* queue;
        int button;
        std::vector<int> dialogs;
    } cases[] = {
        {"disc1", kIdCheckNozzles, {}},
        {"disc1", kIdAlignCartridges, {kAlignmentPromptDialog}},
        {"plain", kIdCheckNozzles, {}},
        {"plain", kIdAlignCartridges, {kAlignmentPromptDialog}},
    };
    spooler::CupsSpooler spooler(cupsd_->Server());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " " + std::to_string(c.button));
        const auto info = spooler.GetPrinter(c.queue);
        ASSERT_TRUE(info);
        const std::size_t questionsBefore = Received(GetAllItemsPacket());
        MaintenancePage page(
            MakeMaintenanceAccess(std::make_shared<spooler::CupsSpooler>(cupsd_->Server()), *info));
        ASSERT_EQ(page.access().bidi, std::string(c.queue) == "disc1");

        test::DialogPresser dialogs(kIdOk);  // "Continue >" where there is one
        test::MessageBoxAnswerer boxes(QMessageBox::Ok);
        page.findChild<QPushButton*>(QString::number(c.button))->click();

        EXPECT_EQ(dialogs.ids(), c.dialogs);
        EXPECT_EQ(boxes.texts().join(" | ").toStdString(), kMaintenanceFilesMissing);
        // The bidirectional queue asked the printer first, through the daemon ...
        if (page.access().bidi) {
            EXPECT_GT(Received(GetAllItemsPacket()), questionsBefore);
        }
        // ... and nothing else reached it. (A question on an idle port is a document of its
        // own to the daemon, which the printer sees end; a print would start with the job
        // start, then the command stream.) No job was queued either.
        EXPECT_EQ(Received(JobStartPacket(true)), 0u);
        EXPECT_EQ(socketPrinter_.CommandBytes(), 0u);
        const auto jobs = spooler.ListJobs(c.queue);
        ASSERT_TRUE(jobs);
        EXPECT_TRUE(jobs->empty());
    }
    EXPECT_EQ(FileText(DaemonLog()).find("refused"), std::string::npos) << FileText(DaemonLog());
}

// The same installed tree once the maker's files are put in its data folder: the box is not
// shown, and the print reaches the printer (through the daemon) or waits on its stopped queue.
// One action a fixture: the virtual printer stays busy with the first print.
class MaintenanceWithFilesTest : public MaintenanceWithoutFilesTest,
                                 public testing::WithParamInterface<int> {};

TEST_P(MaintenanceWithFilesTest, OnceTheFilesArePutInPlaceThePrintIsSentWithoutTheBox) {
    for (const auto& file : makersFiles_)
        fs::copy_file(brisquel::test::BuildDir() / fs::relative(file, root_.path()), file);
    for (auto action : {MaintenanceAction::NozzleCheck, MaintenanceAction::Alignment})
        ASSERT_TRUE(fs::exists(MaintenanceFilePath(action, 2)));

    spooler::CupsSpooler spooler(cupsd_->Server());
    for (const char* queue : {"disc1", "plain"}) {
        SCOPED_TRACE(queue);
        const auto info = spooler.GetPrinter(queue);
        ASSERT_TRUE(info);
        MaintenancePage page(
            MakeMaintenanceAccess(std::make_shared<spooler::CupsSpooler>(cupsd_->Server()), *info));

        test::DialogPresser dialogs(kIdOk);
        test::MessageBoxAnswerer boxes(QMessageBox::Ok);
        page.findChild<QPushButton*>(QString::number(GetParam()))->click();

        EXPECT_FALSE(boxes.texts().contains(QString::fromUtf8(kMaintenanceFilesMissing)))
            << boxes.texts().join(" | ").toStdString();
        if (page.access().bidi) {
            EXPECT_TRUE(test::ProcessUntil([&] { return socketPrinter_.CommandBytes() > 0; }, 30s));
        } else {
            const auto jobs = spooler.ListJobs(queue);
            ASSERT_TRUE(jobs);
            EXPECT_FALSE(jobs->empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, MaintenanceWithFilesTest,
                         testing::Values(kIdCheckNozzles, kIdAlignCartridges),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == kIdCheckNozzles ? "NozzleCheck" : "Alignment");
                         });

}  // namespace
}  // namespace brisquel::driver::ui

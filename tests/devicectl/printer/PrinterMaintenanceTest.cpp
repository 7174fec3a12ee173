// The unit printer's maintenance through the library's exports, in process: the language
// monitor serves the printer's socket and the virtual printer's status side stands behind the
// port, all on a manual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/CPrinterData.h"
#include "driver/plugins/common/AlignmentModels.h"
#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/MaintenanceFiles.h"
#include "driver/plugins/common/NotifierMessage.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/NotifierRelay.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/devicectl/printer/MaintenanceRig.h"
#include "tests/driver/plugins/monitor/FakePorts.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace std::chrono_literals;
using namespace maintenancetest;
using brisquel::driver::BidiItem;
using brisquel::driver::BidiPacket;
namespace driver = brisquel::driver;
namespace items = brisquel::driver::items;

constexpr const char* kPort = "qovas:/tmp/maintenance-printer.sock";
constexpr const char* kPrinter = "Maintenance Printer";
constexpr std::int32_t kDevice = 3;

// One queue that sends its jobs through the monitor; ends no jobs, holds none.
class OneQueue final : public brisquel::spooler::Spooler {
public:
    std::optional<brisquel::spooler::PrinterInfo> GetPrinter(std::string_view printer,
                                                             std::string*) override {
        if (!present || printer != kPrinter) return std::nullopt;
        brisquel::spooler::PrinterInfo info;
        info.name = kPrinter;
        info.makeAndModel = "Disc Printer";
        info.deviceUri = uri;
        return info;
    }
    std::optional<std::vector<brisquel::spooler::JobInfo>> ListJobs(std::string_view, std::string*) override {
        return std::vector<brisquel::spooler::JobInfo>{};
    }
    bool HoldJob(int, std::string*) override { return true; }
    bool ReleaseJob(int, std::string*) override { return true; }
    std::optional<int> SubmitRaw(std::string_view, std::string_view, std::span<const std::uint8_t>,
                                 std::string*) override {
        ++rawJobs;
        if (refuseRawJobs) return std::nullopt;
        return 1;
    }
    bool present = true;
    std::string uri = kPort;  // through the monitor unless changed
    bool refuseRawJobs = false;
    int rawJobs = 0;
};

class PrinterMaintenanceTest : public ::testing::Test {
protected:
    // The monitor waits on a clock of its own: how much of it a reply takes depends on the
    // machine's load, and must not eat into the library's step budgets here.
    virtual std::chrono::milliseconds RealWaitSlice() const { return 5ms; }
    void SetUp() override {
        WriteMaintenanceFiles(root_ / "share/brisquel");
        rig_.Start(kPort, kPrinter, monitorClock_, RealWaitSlice());
        if (HasFatalFailure()) return;

        ASSERT_TRUE(settings_.WriteCartridges(0, 6));
        ASSERT_TRUE(settings_.WriteAlignNeed(0));
        FillCounters();
        printer_.InsertCartridge(0, 3);
        printer_.InsertCartridge(1, 1);
        ClearNewFlags();

        rondelinectrl::UnitSetup setup;
        setup.printerName = kPrinter;
        setup.spooler = spooler_;
        setup.clock = &clock_;
        setup.log = [](int, std::string_view) {};
        rondelinectrl::Units()[kDevice].Install(kDevice, std::move(setup));
    }
    void TearDown() override {
        rondelinectrl::UnitSetup plain;
        plain.log = [](int, std::string_view) {};
        rondelinectrl::Units()[kDevice].Install(kDevice, std::move(plain));
    }

    void FillCounters() {
        ASSERT_TRUE(settings_.UpdateInkCounters([](driver::InkCounters& c) { c.fill(1000); }));
    }
    // Both slots hold cartridges the printer has seen before.
    void ClearNewFlags() {
        printer_.SetItem(BidiItem::Number(items::kNewLeft, 1, 0));
        printer_.SetItem(BidiItem::Number(items::kNewRight, 1, 0));
    }
    void EmptySlot(std::uint16_t detectedKey) {
        printer_.SetItem(BidiItem::Number(detectedKey, 1, driver::CartridgeCode(0)));
    }

    std::pair<std::uint32_t, std::uint32_t> Stored() const {
        std::uint32_t left = 99, right = 99;
        settings_.ReadCartridges(&left, &right);
        return {left, right};
    }
    std::uint32_t AlignNeed() const {
        std::uint32_t value = 99;
        settings_.ReadAlignNeed(&value);
        return value;
    }
    driver::InkCounters Counters() const {
        driver::InkCounters counters{};
        settings_.ReadInkCounters(counters);
        return counters;
    }
    bool Arrived(std::uint32_t marker) { return rig_.Arrived(marker); }
    void PrintEnded() { ASSERT_TRUE(rig_.PrintEnded()); }
    // Where a packet first appears among what the printer received, from index `from` on.
    static std::ptrdiff_t IndexOf(const std::vector<BidiPacket>& received, const BidiPacket& wanted,
                                  std::ptrdiff_t from = 0) {
        if (from < 0) return -1;
        const auto at = std::find_if(received.begin() + from, received.end(), [&](const BidiPacket& p) {
            return p.kind() == wanted.kind() && std::ranges::equal(p.selector(), wanted.selector()) &&
                   std::ranges::equal(p.bytes().subspan(4), wanted.bytes().subspan(4));
        });
        return at == received.end() ? -1 : at - received.begin();
    }

    brisquel::test::TempRoot root_;
    brisquel::ManualClock clock_;
    brisquel::ManualClock monitorClock_;
    MonitoredPrinter rig_;
    brisquel::sim::StatusPrinter& printer_ = rig_.printer;
    brisquel::monitor::NotifierRelay& relay_ = rig_.relay;
    std::unique_ptr<brisquel::monitor::PipeServer>& server_ = rig_.server;
    std::shared_ptr<OneQueue> spooler_ = std::make_shared<OneQueue>();
    driver::PrinterSettings settings_{kPrinter};
};

TEST_F(PrinterMaintenanceTest, NozzleCheckSendsTheCleaningFileOfTheStoredClassAsAJob) {
    ASSERT_TRUE(settings_.WriteCartridges(3, 1));  // CMYK: the fourth file
    EXPECT_EQ(dllCheckPrinterNozzels(kDevice), 1);
    ASSERT_TRUE(Arrived(FileMarker(driver::MaintenanceAction::NozzleCheck, 2)));
    // The file goes out as a job of its own: job start, the file, job end.
    const BidiPacket file = MarkerPacket(FileMarker(driver::MaintenanceAction::NozzleCheck, 2));
    const auto jobAroundFile = [&] {
        const auto received = printer_.Received();
        const std::ptrdiff_t start = IndexOf(received, driver::JobStartPacket(true));
        const std::ptrdiff_t at = IndexOf(received, file, start);
        return IndexOf(received, driver::JobEndPacket(true), at) > at;
    };
    EXPECT_TRUE(brisquel::monitor::testing::Eventually(jobAroundFile));
    EXPECT_EQ(spooler_->rawJobs, 0);            // through the monitor, not the spooler
    EXPECT_EQ(dllCloseProperties(kDevice), 0);  // the check leaves no run open
}

// While a run holds the printer, the nozzle check and the cartridge change are refused before
// the printer is asked anything; once the run has ended they go on.
TEST_F(PrinterMaintenanceTest, MaintenanceDuringARunIsRefusedBeforeThePrinterIsAsked) {
    ASSERT_TRUE(rig_.claim.Take(1));
    EXPECT_EQ(dllCheckPrinterNozzels(kDevice), 0);
    EXPECT_EQ(dllChangeInkCartridges(kDevice, 0), -1);
    const auto received = printer_.Received();
    EXPECT_EQ(IndexOf(received, driver::GetAllItemsPacket()), -1);
    EXPECT_EQ(IndexOf(received, driver::GetItemPacket(items::kDeviceIdentifier)), -1);
    EXPECT_EQ(dllCloseProperties(kDevice), 0);

    rig_.claim.End(1);
    EXPECT_EQ(dllCheckPrinterNozzels(kDevice), 1);
    PrintEnded();
}

TEST_F(PrinterMaintenanceTest, NozzleCheckGivesWayToTheAlignment) {
    struct Case {
        const char* name;
        std::uint32_t alignNeed;
        bool newCartridge;
    };
    for (const Case& c : {Case{"stored AlignNeed", 1, false}, Case{"new cartridge reported", 0, true}}) {
        ASSERT_TRUE(settings_.WriteAlignNeed(c.alignNeed));
        if (c.newCartridge) printer_.InsertCartridge(1, 1);
        EXPECT_EQ(dllCheckPrinterNozzels(kDevice), 0) << c.name;
        EXPECT_EQ(AlignNeed(), 1u) << c.name;
        EXPECT_EQ(IndexOf(printer_.Received(), driver::JobStartPacket(true)), -1) << c.name;
    }
}

TEST_F(PrinterMaintenanceTest, CartridgeChangeKeepsWhatThePrinterReports) {
    struct Case {
        const char* name;
        bool left, right, next;
        std::int32_t result;
        std::pair<std::uint32_t, std::uint32_t> stored;
    };
    const Case cases[] = {
        {"both", true, true, false, 3, {3, 1}},
        {"both, next entries", true, true, true, 3, {7, 6}},
        {"only the left", true, false, false, 1, {3, 0}},
        {"none", false, false, false, 0, {0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(settings_.WriteCartridges(0, 6));
        ASSERT_TRUE(settings_.WriteAlignNeed(0));
        FillCounters();
        printer_.InsertCartridge(0, 3);
        printer_.InsertCartridge(1, 1);
        if (!c.left) EmptySlot(items::kDetectedFirst);
        if (!c.right) EmptySlot(items::kDetectedSecond);
        printer_.SetItem(BidiItem::Number(kMarkerKey, 2, 0));

        EXPECT_EQ(dllChangeInkCartridges(kDevice, c.next ? 1 : 0), c.result);
        EXPECT_EQ(Stored(), c.stored);
        const driver::InkCounters counters = Counters();
        if (c.result < 1) {
            EXPECT_TRUE(std::ranges::all_of(counters, [](std::uint32_t v) { return v == 1000; }));
            EXPECT_EQ(AlignNeed(), 0u);
            EXPECT_EQ(dllCloseProperties(kDevice), 0);  // the run ended
            continue;
        }
        // The chosen cartridges are new: their counters start again; the photo ones stay.
        for (std::uint32_t type : {c.stored.first, c.stored.second}) {
            for (std::size_t index : driver::InkCounterIndexes(type)) EXPECT_EQ(counters[index], 0u) << index;
        }
        EXPECT_EQ(counters[12], 1000u);
        // The printer was told the cartridges, and the alignment file of the new class printed
        // (which clears AlignNeed; the form is open now).
        EXPECT_EQ(printer_.ItemValue(items::kDeclaredLeft), driver::CartridgeCode(c.stored.first));
        EXPECT_EQ(printer_.ItemValue(items::kDeclaredRight), driver::CartridgeCode(c.stored.second));
        EXPECT_TRUE(Arrived(FileMarker(driver::MaintenanceAction::Alignment,
                                       driver::CartridgeClass(c.stored.first, c.stored.second))));
        PrintEnded();
        EXPECT_EQ(AlignNeed(), 0u);
        EXPECT_EQ(dllCloseProperties(kDevice), 1);
        EXPECT_EQ(dllCloseProperties(kDevice), 0);
    }
}

TEST_F(PrinterMaintenanceTest, AlignmentValuesAreStoredAndSentAsBytes) {
    struct Case {
        const char* name;
        bool right;
        std::uint32_t bits;
        std::vector<std::uint32_t> stored;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> sent;
    };
    const Case cases[] = {
        // CMYK: a to d; a and b go to the first keys, c and d to two keys each.
        {"four values",
         true,
         3,
         {12, 13, 14, 15},
         {{0x0300, 12}, {0x0301, 13}, {0x0304, 14}, {0x0305, 15}, {0x0302, 14}, {0x0303, 15}}},
        // CMYK with one bit: only a changes, the others keep the stored defaults.
        {"a alone", true, 1, {12, 5, 10, 10}, {{0x0300, 12}, {0x0301, 5}, {0x0304, 10}}},
        // CMY: one value.
        {"one cartridge", false, 1, {12}, {{0x0305, 12}, {0x0303, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(settings_.WriteDefaultAlignValues());
        printer_.InsertCartridge(0, 3);
        printer_.InsertCartridge(1, 1);
        if (!c.right) EmptySlot(items::kDetectedSecond);
        ASSERT_GT(dllChangeInkCartridges(kDevice, 0), 0);
        PrintEnded();
        ASSERT_TRUE(settings_.WriteAlignNeed(1));
        EXPECT_EQ(dllSetPrinterAlignment(kDevice, 12, 13, 14, 15, c.bits), 1);
        std::vector<std::uint32_t> values;
        ASSERT_TRUE(settings_.ReadAlignValues(values));
        EXPECT_EQ(values, c.stored);
        EXPECT_EQ(AlignNeed(), 0u);
        for (const auto& [key, value] : c.sent) EXPECT_EQ(printer_.ItemValue(key), value) << std::hex << key;
        EXPECT_EQ(dllSetPrinterAlignment(kDevice, 12, 13, 14, 15, c.bits), 0);  // the form has closed
        EXPECT_EQ(dllCloseProperties(kDevice), 0);                              // and that ended the run
    }
}

TEST_F(PrinterMaintenanceTest, ClosingTheAlignmentClearsAlignNeed) {
    ASSERT_EQ(dllChangeInkCartridges(kDevice, 0), 3);
    PrintEnded();
    ASSERT_TRUE(settings_.WriteAlignNeed(1));
    ASSERT_TRUE(settings_.WriteDword(driver::kUseDefaultValues, 1));
    EXPECT_EQ(dllClosePrinterAlignment(kDevice), 1);
    EXPECT_EQ(AlignNeed(), 0u);
    EXPECT_EQ(settings_.ReadDword(driver::kUseDefaultValues), 0u);
    EXPECT_EQ(dllCloseProperties(kDevice), 1);
    EXPECT_EQ(dllClosePrinterAlignment(kDevice), 0);  // no form: the failure ends the run
}

TEST_F(PrinterMaintenanceTest, FailuresOfTheCartridgeChange) {
    // Not reachable: the queue is gone, or nobody serves its socket.
    spooler_->present = false;
    EXPECT_EQ(dllChangeInkCartridges(kDevice, 0), -1);
    EXPECT_EQ(dllCheckPrinterNozzels(kDevice), 0);
    spooler_->present = true;
    server_->Stop();
    EXPECT_EQ(dllChangeInkCartridges(kDevice, 0), -1);
    EXPECT_EQ(dllCheckPrinterNozzels(kDevice), 0);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;

    // The alignment print cannot go out.
    for (std::uint32_t c = 0; c < 5; ++c) {
        std::filesystem::remove(root_ / "share/brisquel/driver/3" /
                                driver::MaintenanceFileName(driver::MaintenanceAction::Alignment, c));
    }
    EXPECT_EQ(dllChangeInkCartridges(kDevice, 0), -3);
    EXPECT_EQ(Stored(), (std::pair<std::uint32_t, std::uint32_t>{3, 1}));
    EXPECT_EQ(AlignNeed(), 1u);                 // stored by the wizard, not yet cleared by a print
    EXPECT_EQ(dllCloseProperties(kDevice), 1);  // the run was left open

    // The choice cannot be sent: a queue without the monitor whose spooler refuses the
    // set-cartridges packet (the wizard keeps the stored types there, as nothing is asked).
    spooler_->uri = "usb://Maker/Disc%20Printer";
    spooler_->refuseRawJobs = true;
    EXPECT_EQ(dllChangeInkCartridges(kDevice, 0), -2);
    EXPECT_EQ(spooler_->rawJobs, 1);
    EXPECT_EQ(dllCloseProperties(kDevice), 1);
    spooler_->uri = kPort;

    // The choice cannot be stored: the printer's settings key cannot even be named.
    ASSERT_TRUE(driver::SetPrinterDriverData(kPrinter, driver::PrinterSettings::kOriginalFriendlyName,
                                             std::string(400, 'n')));
    EXPECT_EQ(dllChangeInkCartridges(kDevice, 0), -2);
    EXPECT_EQ(dllCloseProperties(kDevice), 1);
}

// Nothing answers, so the monitor's polls need little real time in between.
class SilentPrinterTest : public PrinterMaintenanceTest {
protected:
    std::chrono::milliseconds RealWaitSlice() const override { return 1ms; }
};

TEST_F(SilentPrinterTest, EveryCallEndsWithItsFailureInsteadOfWaiting) {
    printer_.SetSilent(true);
    EXPECT_EQ(dllChangeInkCartridges(kDevice, 0), -1);
    EXPECT_EQ(dllCheckPrinterNozzels(kDevice), 0);
    EXPECT_EQ(dllSetPrinterAlignment(kDevice, 1, 2, 3, 4, 3), 0);
    EXPECT_EQ(dllCloseProperties(kDevice), 0);
    dllClosePrinterWarning(kDevice);
    EXPECT_EQ(Stored(), (std::pair<std::uint32_t, std::uint32_t>{0, 6}));
    EXPECT_EQ(IndexOf(printer_.Received(), driver::JobStartPacket(true)), -1);  // nothing printed
}

// A clock on which every reading is half a minute after the last one: each step's budget is
// spent as soon as it has begun.
class LeapingClock final : public brisquel::Clock {
public:
    std::uint64_t NowMs() const override { return now_ += 30000; }
    void SleepFor(std::chrono::milliseconds duration) override {
        now_ += static_cast<std::uint64_t>(duration.count());
    }

private:
    mutable std::atomic<std::uint64_t> now_{1000};
};

TEST_F(PrinterMaintenanceTest, NoExchangeGoesOutOnceAStepsBudgetIsSpent) {
    LeapingClock leaping;
    rondelinectrl::UnitSetup setup;
    setup.printerName = kPrinter;
    setup.spooler = spooler_;
    setup.clock = &leaping;
    setup.log = [](int, std::string_view) {};
    rondelinectrl::Units()[kDevice].Install(kDevice, std::move(setup));

    EXPECT_EQ(dllChangeInkCartridges(kDevice, 0), -1);
    EXPECT_EQ(dllCheckPrinterNozzels(kDevice), 0);
    const auto received = printer_.Received();
    EXPECT_EQ(IndexOf(received, driver::GetItemPacket(items::kDeviceIdentifier)), -1);
    EXPECT_EQ(IndexOf(received, driver::GetAllItemsPacket()), -1);
    EXPECT_EQ(Stored(), (std::pair<std::uint32_t, std::uint32_t>{0, 6}));
}

TEST_F(PrinterMaintenanceTest, ClosePrinterWarningCancelsEveryDialogOfThePrinter) {
    // A notifier of this user that holds two dialogs of the printer and one of another.
    auto notifier = brisquel::ipc::SeqPacketSocket::Connect(driver::NotifierSocketPath());
    ASSERT_TRUE(notifier);
    driver::NotifierMessage registration;
    registration.kind = driver::NotifierKind::Register;
    ASSERT_TRUE(notifier->Send(*driver::EncodeNotifierMessage(registration)));
    ASSERT_TRUE(brisquel::monitor::testing::Eventually([&] { return relay_.Registered(::geteuid()); }));
    const std::uint32_t first = relay_.Show(::geteuid(), 255, kPrinter, 7);
    const std::uint32_t second = relay_.Show(::geteuid(), 260, kPrinter, 7);
    relay_.Show(::geteuid(), 255, "Another Printer", 8);

    dllClosePrinterWarning(kDevice);

    std::vector<std::pair<std::uint32_t, std::int32_t>> closed;
    while (auto bytes = notifier->Receive(driver::kMaxNotifierMessageBytes, 500ms)) {
        const auto message = driver::ParseNotifierMessage(*bytes);
        ASSERT_TRUE(message);
        if (message->kind == driver::NotifierKind::Close)
            closed.emplace_back(message->sequence, message->value);
    }
    std::ranges::sort(closed);
    EXPECT_EQ(closed, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{first, 2}, {second, 2}}));
    ASSERT_EQ(relay_.OpenDialogs().size(), 1u);
    EXPECT_EQ(relay_.OpenDialogs()[0].printerName, "Another Printer");
}

TEST(PrinterMaintenanceExports, AnIndexWithoutAUnitFailsEveryCall) {
    for (std::int32_t device : {-1, 4, 5}) {
        EXPECT_EQ(dllCheckPrinterNozzels(device), 0);
        EXPECT_EQ(dllChangeInkCartridges(device, 0), -1);
        EXPECT_EQ(dllSetPrinterAlignment(device, 1, 2, 3, 4, 3), 0);
        EXPECT_EQ(dllClosePrinterAlignment(device), 0);
        EXPECT_EQ(dllCloseProperties(device), 0);
        dllClosePrinterWarning(device);
    }
}

}  // namespace

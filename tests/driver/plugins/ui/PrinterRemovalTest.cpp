// qovasui --delete-printer's work on a private scheduler: the queue goes, the driver's
// settings only with its last queue, the driver's own dialogs of the queue are closed through
// its monitor, and a scheduler that refuses leaves everything as it was.
#include "common/ManualClock.h"
#include "driver/plugins/ui/PrinterRemoval.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "driver/plugins/common/NotifierMessage.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "platform/settings/Key.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/devicectl/printer/MaintenanceRig.h"
#include "tests/support/PrivateCupsdTest.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using namespace std::chrono_literals;

// The scheduler's answers, but deleting a queue is not allowed.
class RefusingSpooler final : public spooler::Spooler {
public:
    // The inner spooler is held by reference and not owned, so it must outlive this wrapper. The
    // refused-deletion test hands in the fixture's spooler, which is destroyed only after the test
    // body has ended.
    explicit RefusingSpooler(spooler::Spooler& inner) : inner_(inner) {}
    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view printer, std::string* error) override {
        return inner_.GetPrinter(printer, error);
    }
    std::optional<std::vector<spooler::JobInfo>> ListJobs(std::string_view printer,
                                                          std::string* error) override {
        return inner_.ListJobs(printer, error);
    }
    bool HoldJob(int jobId, std::string* error) override { return inner_.HoldJob(jobId, error); }
    bool ReleaseJob(int jobId, std::string* error) override { return inner_.ReleaseJob(jobId, error); }
    std::optional<int> SubmitRaw(std::string_view printer, std::string_view title,
                                 std::span<const std::uint8_t> data, std::string* error) override {
        return inner_.SubmitRaw(printer, title, data, error);
    }
    std::optional<std::vector<spooler::PrinterInfo>> ListPrinters(std::string* error) override {
        return inner_.ListPrinters(error);
    }
    // The inner spooler isn't called here, so the queue really stays on the private scheduler and
    // can still be read afterwards. `error` may be null and is written only when it isn't; its
    // text is what the test expects back unchanged from the removal.
    bool DeletePrinter(std::string_view, std::string* error) override {
        if (error != nullptr) *error = "Forbidden";
        return false;
    }

private:
    spooler::Spooler& inner_;
};

// Gives each test a scheduler of its own, a spooler client connected to it and removal options
// that point at `clock_`. The options hold only a pointer, so `clock_` is declared before them and
// is destroyed after them.
class PrinterRemovalTest : public brisquel::test::PrivateCupsdTest {
protected:
    void SetUp() override {
        PrivateCupsdTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so without this
        // check the next line would go on to use a scheduler that may not be there.
        if (HasFatalFailure()) return;
        spooler_ = std::make_unique<spooler::CupsSpooler>(cupsd_->Server());
        // The removal gets the same clock that the first test reads before and after its call, so
        // the wait can be measured on it.
        options_.clock = &clock_;
    }

    // A queue as the driver installs it: the queue and its settings key. The key's name.
    std::string Install(const std::string& queue, const std::string& uri) {
        // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
        // that returns void. That is why the missing-printer case has its own early return before
        // `info` is dereferenced.
        EXPECT_TRUE(cupsd_->AddPrinter(queue, uri));
        const auto info = spooler_->GetPrinter(queue);
        EXPECT_TRUE(info);
        if (!info) return {};
        const PrinterSettings settings(queue);
        std::string error;
        EXPECT_TRUE(settings.InstallDefaults(*info, &error)) << error;
        // A queue without a key name gives an empty string. Two such failures would make the names
        // equal, which the first test stops at.
        return settings.SettingsKeyName().value_or("");
    }

    std::unique_ptr<spooler::CupsSpooler> spooler_;
    ManualClock clock_;
    RemovalOptions options_;
};

TEST_F(PrinterRemovalTest, TheDriversSettingsGoWithItsLastQueue) {
    const std::string first = Install("disc1", "file:///dev/null");
    const std::string second = Install("disc2", "file:///dev/zero");
    // The later checks depend on two separate keys: with a shared one, finding `first` after disc1
    // is gone would say nothing about a key outliving its queue.
    ASSERT_NE(first, second);
    // A neighbour under the same root whose name belongs to another driver. It gets a value so
    // that it exists, and it must survive the last deletion, which shows that the clean-up doesn't
    // empty the whole root.
    settings::Key other(settings::Hive::Machine,
                        std::string(PrinterSettings::kKeyRoot) + "\\Another Driver port");
    ASSERT_TRUE(other.SetDword("AlignNeed", 1));

    std::string error;
    const std::uint64_t start = clock_.NowMs();
    EXPECT_TRUE(OEMDeletePrinterDriver(*spooler_, "disc1", options_, &error)) << error;
    EXPECT_GE(clock_.NowMs() - start, 10000u);  // the caller's time to end first
    EXPECT_FALSE(spooler_->GetPrinter("disc1"));
    EXPECT_TRUE(PrinterSettings::KeyExists(first));  // disc2 still uses the driver
    EXPECT_TRUE(PrinterSettings::KeyExists(second));

    EXPECT_TRUE(OEMDeletePrinterDriver(*spooler_, "disc2", options_, &error)) << error;
    EXPECT_FALSE(spooler_->GetPrinter("disc2"));
    // The key of disc1 outlived its queue and goes only now, so the last deletion has to clear
    // keys of queues that were deleted earlier as well as the key of the queue it was called for.
    EXPECT_FALSE(PrinterSettings::KeyExists(first));
    EXPECT_FALSE(PrinterSettings::KeyExists(second));
    EXPECT_TRUE(other.Exists());

    // Emptied first, because text left by an earlier call would let the check for a message pass
    // without the failing call having written one.
    error.clear();
    EXPECT_FALSE(OEMDeletePrinterDriver(*spooler_, "disc2", options_, &error));  // nothing to read
    EXPECT_FALSE(error.empty());
}

TEST_F(PrinterRemovalTest, ARefusedDeletionRemovesNothing) {
    const std::string key = Install("disc1", "file:///dev/null");
    // Only the removal sees the refusing spooler; the checks after it ask the real one, so they
    // show the scheduler's true state.
    RefusingSpooler refusing(*spooler_);
    std::string error;
    EXPECT_FALSE(OEMDeletePrinterDriver(refusing, "disc1", options_, &error));
    EXPECT_EQ(error, "Forbidden");
    EXPECT_TRUE(spooler_->GetPrinter("disc1"));
    // disc1 is the only queue this test installs, so a successful deletion would have taken the
    // key too. Its survival fixes the order: the settings may go only once the scheduler has
    // accepted the deletion.
    EXPECT_TRUE(PrinterSettings::KeyExists(key));
}

TEST_F(PrinterRemovalTest, OnlyTheDriversDialogsOfTheQueueAreClosed) {
    const std::string port = "qovas:/tmp/removal-printer.sock";
    // The queue's address and the rig's port must be the same string, so that the queue and the
    // monitored printer stand for one device.
    Install("disc1", port);
    maintenancetest::MonitoredPrinter rig;
    rig.Start(port, "disc1", clock_);
    // An assertion that fails inside `Start` leaves only `Start`, so the test has to stop here
    // itself before it uses the rig.
    ASSERT_FALSE(HasFatalFailure());
    // The test plays the notifier over a plain socket instead of running the real client, so it
    // can read the relay's messages one by one.
    auto notifier = ipc::SeqPacketSocket::Connect(NotifierSocketPath());
    ASSERT_TRUE(notifier);
    ASSERT_TRUE(notifier->Send(*EncodeNotifierMessage({NotifierKind::Register, 0, 0, 0, 0, {}})));
    // Sending doesn't tell when the relay has taken the registration in, so the test polls for it
    // before it shows dialogs to this user.
    ASSERT_TRUE(monitor::testing::Eventually([&] { return rig.relay.Registered(::geteuid()); }));
    const std::uint32_t first = rig.relay.Show(::geteuid(), 255, "disc1", 3);
    const std::uint32_t second = rig.relay.Show(::geteuid(), 264, "disc1", 3);
    rig.relay.Show(::geteuid(), 255, "disc10", 4);  // a name that merely starts the same

    std::string error;
    EXPECT_TRUE(OEMDeletePrinterDriver(*spooler_, "disc1", options_, &error)) << error;

    std::vector<std::pair<std::uint32_t, std::int32_t>> closed;
    // The loop ends once nothing arrives for 300 ms. Messages of other kinds, such as those for
    // the dialogs just shown, are read and passed over, and only the closings are collected.
    while (auto bytes = notifier->Receive(kMaxNotifierMessageBytes, 300ms)) {
        const auto message = ParseNotifierMessage(*bytes);
        ASSERT_TRUE(message);
        if (message->kind == NotifierKind::Close) closed.emplace_back(message->sequence, message->value);
    }
    // Sorting makes the order of the two closings irrelevant. The expected list then needs the
    // dialog shown first to have the smaller sequence number.
    std::ranges::sort(closed);
    EXPECT_EQ(closed, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{first, 1}, {second, 1}}));
    // Fatal, because the next line indexes the list and must not do so when it is empty.
    ASSERT_EQ(rig.relay.OpenDialogs().size(), 1u);
    EXPECT_EQ(rig.relay.OpenDialogs()[0].printerName, "disc10");
    EXPECT_FALSE(spooler_->GetPrinter("disc1"));
}

}  // namespace
}  // namespace brisquel::driver::ui

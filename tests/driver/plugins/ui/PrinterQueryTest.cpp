// The Properties window against the language monitor's port server on the real clock, with
// the virtual printer behind it: a question to the printer comes back as soon as the printer
// answers, and the window keeps handling the user's clicks while one is on its way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/BidiSession.h"
#include "driver/plugins/ui/MaintenancePage.h"
#include "driver/plugins/ui/PrinterCall.h"
#include "platform/spooler/CupsSpooler.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/driver/plugins/monitor/FakePorts.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/driver/plugins/ui/FakeMaintenancePrinter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kPrinter = "disc1";

class PrinterQueryTest : public ::testing::Test {
protected:
    void SetUp() override { brisquel::test::EnsureQtApp(); }

    brisquel::test::TempRoot root_;
};

// The system clock throughout: the monitor's own waits are what is looked at. The reply is
// taken when it arrives; a monitor that waited out its exchange's deadline, or its pass's
// pauses, would take the whole deadline. How fast it comes is not judged here (a loaded
// machine is slow at everything): only that nothing waits for a clock to run out.
TEST_F(PrinterQueryTest, AQuestionToTheVirtualPrinterComesBackWithoutWaitingOutTheDeadline) {
    sim::StatusPrinter printer;
    monitor::testing::PrinterPortServer server(printer, kPort, kPrinter);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    spooler::PrinterInfo info;
    info.name = kPrinter;
    info.deviceUri = kPort;
    const MaintenanceAccess access =
        MakeMaintenanceAccess(std::make_shared<spooler::CupsSpooler>("/nonexistent"), info);
    ASSERT_TRUE(access.bidi);

    for (const BidiPacket& question : {GetAllItemsPacket(), GetItemPacket(items::kPrinterState)}) {
        const auto start = std::chrono::steady_clock::now();
        const PrinterChannel::Reply reply = access.transact(question);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(reply.answered) << reply.pipeResult;
        EXPECT_LT(took, monitor::BidiSession::kExchangeTimeout / 2)
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
}

// Holds whoever passes until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    void Pass() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    void Open() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// An exchange still waiting for the one before it (they share a lock) when the user cancels
// never starts: a print cancelled there sends nothing.
TEST_F(PrinterQueryTest, AnExchangeCancelledBeforeItStartsNeverRuns) {
    const auto serial = std::make_shared<std::mutex>();
    Gate gate;
    std::atomic<bool> firstRunning{false};
    // The first exchange, asked for off the window's thread, runs there and keeps the lock.
    std::thread first([&] {
        PrinterCall::Run(
            [&] {
                firstRunning = true;
                gate.Pass();
            },
            serial);
    });
    ASSERT_TRUE(test::ProcessUntil([&] { return firstRunning.load(); }, 20s));

    QWidget window;
    window.show();
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* busy = qobject_cast<QProgressDialog*>(widget);
            if (busy == nullptr || busy->objectName() != "PrinterBusy" || !busy->isVisible()) continue;
            if (auto* cancel = busy->findChild<QPushButton*>()) cancel->click();
            return;
        }
    });
    watch.start();
    auto secondRan = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(PrinterCall::Run([secondRan] { *secondRan = true; }, serial));
    watch.stop();
    gate.Open();
    first.join();
    ASSERT_TRUE(test::ProcessUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    EXPECT_FALSE(secondRan->load());
}

// A printer whose answer waits until the test lets it go.
struct HeldPrinter {
    test::FakeMaintenancePrinter printer;
    Gate gate;
    std::atomic<int> waiting{0};

    MaintenanceAccess Access() {
        MaintenanceAccess access = printer.Access();
        access.transact = [this](const BidiPacket& request) {
            ++waiting;
            gate.Pass();
            return printer.Transact(request);
        };
        return OffGuiThread(std::move(access));
    }
    void Release() { gate.Open(); }
};

TEST_F(PrinterQueryTest, AClickWhileThePrinterIsAskedIsHandledAtOnce) {
    HeldPrinter held;
    QWidget window;
    MaintenancePage page(held.Access(), &window);
    window.show();
    // Install/Change Cartridge asks the printer; the answer is held back.
    auto* install = page.findChild<QPushButton*>(QString::number(kIdInstallCartridge));
    ASSERT_NE(install, nullptr);
    bool cancelled = false;
    QTimer::singleShot(0, &page, [&] {
        ASSERT_TRUE(test::ProcessUntil([&] { return held.waiting.load() > 0; }, 20s));
        // The busy window with Cancel comes up while the printer is silent ...
        QProgressDialog* busy = nullptr;
        ASSERT_TRUE(test::ProcessUntil(
            [&] {
                for (QWidget* widget : QApplication::allWidgets())
                    if (widget->objectName() == "PrinterBusy") busy = qobject_cast<QProgressDialog*>(widget);
                return busy != nullptr && busy->isVisible();
            },
            20s));
        // ... and a click on it, posted as the window system would, is handled at once: the
        // page stops waiting while the printer still holds its answer.
        QPushButton* cancel = busy->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        const QPoint centre = cancel->rect().center();
        QCoreApplication::postEvent(
            cancel, new QMouseEvent(QEvent::MouseButtonPress, centre, cancel->mapToGlobal(centre),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            cancel, new QMouseEvent(QEvent::MouseButtonRelease, centre, cancel->mapToGlobal(centre),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        cancelled = true;
    });
    test::MessageBoxAnswerer boxes;
    const auto start = std::chrono::steady_clock::now();
    install->click();  // returns once the click on Cancel ended the wait
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(boxes.texts(), QStringList{"The cartridge change was cancelled."});
    EXPECT_EQ(held.printer.transactions.size(), 0u);  // the printer has not answered yet
    EXPECT_LT(took, 20s);
    // The window is free again: a second action asks again (and is answered).
    held.Release();
    const auto reply = page.access().transact(GetAllItemsPacket());
    EXPECT_TRUE(reply.answered);
}

// A printer that keeps one exchange (transactions and file prints counted together, from 0)
// waiting until the test lets it go; the others it answers at once.
struct StalledExchange {
    test::FakeMaintenancePrinter printer;
    int holdAt = 0;
    Gate gate;
    std::atomic<int> exchanges{0};

    void Pass(int number) {
        if (number == holdAt) gate.Pass();
    }
    MaintenanceAccess Access() {
        MaintenanceAccess access = printer.Access();
        access.transact = [this, transact = access.transact](const BidiPacket& request) {
            Pass(exchanges++);
            return transact(request);
        };
        access.sendFile = [this, sendFile = access.sendFile](const std::filesystem::path& file) {
            Pass(exchanges++);
            return sendFile(file);
        };
        return OffGuiThread(std::move(access));
    }
    void Release() { gate.Open(); }
};

// Cancel on the busy window, wherever the action waits for the printer, ends the action with
// one message that says it was cancelled: no busy message, no Retry box, no further question.
TEST_F(PrinterQueryTest, CancelWhileWaitingEndsTheActionWithOneMessage) {
    PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.WriteCartridges(3, 1));
    struct Case {
        const char* what;
        int button;
        int holdAt;
        const char* message;
    };
    const char* nozzles = "The nozzle check was cancelled.";
    const char* align = "The cartridge alignment was cancelled.";
    const Case cases[] = {
        {"install: the printer's identifier", kIdInstallCartridge, 0, "The cartridge change was cancelled."},
        {"nozzles: all items", kIdCheckNozzles, 0, nozzles},
        {"nozzles: the printer's state before the print", kIdCheckNozzles, 1, nozzles},
        {"nozzles: the cleaning file", kIdCheckNozzles, 2, nozzles},
        {"align: all items", kIdAlignCartridges, 0, align},
        {"align: the identifier before the print", kIdAlignCartridges, 1, align},
        {"align: the alignment file", kIdAlignCartridges, 3, align},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(settings.WriteAlignNeed(0));
        StalledExchange stalled;
        stalled.holdAt = c.holdAt;
        QWidget window;
        MaintenancePage page(stalled.Access(), &window);
        window.show();
        test::MessageBoxAnswerer boxes;
        test::DialogPresser dialogs(kIdOk);
        // Cancel on the busy window once it shows; the printer's late answer comes after.
        bool cancelled = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (cancelled) return;
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* busy = qobject_cast<QProgressDialog*>(widget);
                if (busy == nullptr || busy->objectName() != "PrinterBusy" || !busy->isVisible()) continue;
                auto* cancel = busy->findChild<QPushButton*>();
                if (cancel == nullptr) continue;
                cancelled = true;
                cancel->click();
                QTimer::singleShot(50, &page, [&stalled] { stalled.Release(); });
                return;
            }
        });
        watch.start();
        page.findChild<QPushButton*>(QString::number(c.button))->click();
        watch.stop();
        stalled.Release();
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(boxes.texts(), QStringList{c.message});
        EXPECT_EQ(stalled.exchanges.load(), c.holdAt + 1);
        // A stopped alignment is left for later, as its Cancel leaves it.
        std::uint32_t alignNeed = 1;
        settings.ReadAlignNeed(&alignNeed);
        EXPECT_EQ(alignNeed, 0u);
        ASSERT_TRUE(
            test::ProcessUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    }
}

// One Cancel while an alignment waits for the printer ends the wait. The held jobs are released
// after the exchange the user left, without a busy window of their own (a second, identical
// one would ask for a second Cancel), once the printer has answered.
TEST_F(PrinterQueryTest, OneCancelEndsAnAlignmentsWait) {
    PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.WriteCartridges(3, 1));
    struct Case {
        const char* what;
        int holdAt;
    };
    for (const Case& c : {Case{"the identifier before the print", 1}, Case{"the printer's state", 2}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(settings.WriteAlignNeed(0));
        StalledExchange stalled;
        stalled.holdAt = c.holdAt;
        QWidget window;
        MaintenancePage page(stalled.Access(), &window);
        window.show();
        test::MessageBoxAnswerer boxes;
        test::DialogPresser dialogs(kIdOk);
        // Every busy window that shows is cancelled and counted; the printer keeps its answer.
        int shown = 0;
        QPointer<QProgressDialog> cancelled;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* busy = qobject_cast<QProgressDialog*>(widget);
                if (busy == nullptr || busy->objectName() != "PrinterBusy" || !busy->isVisible() ||
                    busy == cancelled.data())
                    continue;
                auto* cancel = busy->findChild<QPushButton*>();
                if (cancel == nullptr) continue;
                ++shown;
                cancelled = busy;
                cancel->click();
                return;
            }
        });
        watch.start();
        page.findChild<QPushButton*>(QString::number(kIdAlignCartridges))->click();
        // Longer than the busy window's delay: a window for the release would have shown.
        test::ProcessUntil([] { return false; }, 3 * PrinterCall::kBusyDelay);
        watch.stop();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(boxes.texts(), QStringList{"The cartridge alignment was cancelled."});
        EXPECT_EQ(stalled.exchanges.load(), c.holdAt + 1);
        stalled.Release();
        ASSERT_TRUE(
            test::ProcessUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
        EXPECT_EQ(stalled.printer.resumed, 1);
    }
}

}  // namespace
}  // namespace brisquel::driver::ui

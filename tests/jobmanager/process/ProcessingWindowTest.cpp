/*
 * Checks how process reports reach a window and how the cancel dialog behaves.
 * BridgedProcessNotify sits between Process and the window's notify object and passes reports on
 * through GuiBridge. They are delivered while the test processes Qt events, so EnsureQtApp has to
 * run before anything else.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/QtApp.h"

#include "jobmanager/process/BridgedProcessNotify.h"
#include "jobmanager/process/CProcessing.h"
#include "jobmanager/process/Process.h"
#include "platform/ui/GuiBridge.h"

namespace brisquel::jobmanager {
namespace {

// The window's side: every report must arrive on the GUI thread.
class WindowNotify final : public ProcessNotify {
public:
    std::vector<std::string> events;
    bool finished = false;
    // Stays set once one report has arrived on a wrong thread, so a single check at the end covers
    // the whole run.
    bool offGuiThread = false;

    void OnHandle(pid_t, std::uint64_t) override { Note("handle"); }
    void OnLine(std::string_view line, std::uint64_t) override { Note("line:" + std::string(line)); }
    void OnFinished(int error, int exitCode, std::uint64_t) override {
        Note("finished:" + std::to_string(error) + "," + std::to_string(exitCode));
        finished = true;
    }

private:
    // Has no lock, as it counts on being called on the GUI thread, the same thread that reads the
    // fields.
    void Note(std::string text) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offGuiThread = true;
        events.push_back(std::move(text));
    }
};

TEST(BridgedProcessNotify, DeliversEveryReportOnTheGuiThreadInOrder) {
    brisquel::test::EnsureQtApp();
    ui::GuiBridge bridge;
    WindowNotify window;
    auto notify = std::make_shared<BridgedProcessNotify>(bridge, window);
    auto runner =
        std::make_unique<Process>("/bin/sh", std::vector<std::string>{"-c", "seq 1 50; exit 2"}, "", notify);
    ASSERT_TRUE(Process::run(std::move(runner)));
    QElapsedTimer timer;
    timer.start();
    // Blocking here would hold up the delivery being waited for, so the loop processes events in
    // slices of up to 50 ms and gives up after 20 seconds.
    while (!window.finished && timer.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(window.finished);
    std::vector<std::string> expected = {"handle"};
    for (int i = 1; i <= 50; ++i) expected.push_back("line:" + std::to_string(i));
    expected.push_back("finished:0,2");
    EXPECT_EQ(window.events, expected);
    EXPECT_FALSE(window.offGuiThread);
}

TEST(CProcessing, CancelSetsTheFlagAndKeepsTheWindowOpen) {
    brisquel::test::EnsureQtApp();
    CProcessing window;
    EXPECT_EQ(window.windowTitle(), "Processing...");
    window.SetText("Copying files");
    EXPECT_EQ(window.findChild<QLabel*>("1031")->text(), "Copying files");
    window.show();
    EXPECT_EQ(window.IsCancelled(), 0u);
    // Child widgets are found by object name, so renaming one makes findChild return null and this
    // line crash.
    window.findChild<QPushButton*>("2")->click();
    EXPECT_EQ(window.IsCancelled(), 1u);
    EXPECT_TRUE(window.isVisible());
    // QDialog's own reject would hide the window. The flag is already 1, so this step checks that
    // it stays set, and the last visibility check covers the window.
    window.reject();  // Escape
    EXPECT_EQ(window.IsCancelled(), 1u);
    window.ResetCancel();
    EXPECT_EQ(window.IsCancelled(), 0u);
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace brisquel::jobmanager

/*
 * Exercises QtPrompter on real Qt widgets with nobody at the screen. A worker thread asks through
 * the bridge while the test thread, which is the GUI thread, processes events, and a timer armed
 * beforehand finds the message box and clicks it. Another test asks after the bridge is shut down
 * and expects refusals; the last one configures file dialogs directly, without showing them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/ui/QtPrompter.h"
#include "tests/support/QtApp.h"

namespace brisquel::ui {
namespace {

class QtPrompterTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApp(); }
};

// Answers the first message box that shows up with `button`, remembering what it showed.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text, QString* caption, bool* topmost) {
    // Polls every 5 ms, because the box appears only later, while the caller is processing events,
    // so this must be armed before the question is asked. The pointers are captured by value: what
    // they point to must outlive the timer, which goes away only after a click.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            *text = box->text();
            *caption = box->windowTitle();
            *topmost = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->button(button)->click();
            timer->deleteLater();
            return;
        }
    });
    timer->start(5);
}

TEST_F(QtPrompterTest, WorkerQuestionIsAnsweredOnTheGuiThread) {
    GuiBridge bridge;
    QtPrompter prompter(bridge);
    QString text, caption;
    bool topmost = false;
    AnswerNextBox(QMessageBox::Yes, &text, &caption, &topmost);
    // -1 stands for no answer yet; the wait below ends because the answer's cast value is not
    // negative.
    std::atomic<int> answer{-1};
    std::thread worker(
        [&] { answer = static_cast<int>(prompter.YesNoCancel("Install now?", "Trundlebay Update")); });
    while (answer.load() < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(answer.load(), static_cast<int>(PromptAnswer::Yes));
    EXPECT_EQ(text, "Install now?");
    EXPECT_EQ(caption, "Trundlebay Update");
    EXPECT_TRUE(topmost);
}

TEST_F(QtPrompterTest, ShutDownBridgeGivesTheCautiousAnswer) {
    GuiBridge bridge;
    QtPrompter prompter(bridge);
    bridge.Shutdown();
    // Each variable starts with the opposite of the expected result, so a call that wrote nothing
    // would fail the checks.
    PromptAnswer yesNo = PromptAnswer::Yes;
    PromptAnswer okCancel = PromptAnswer::Ok;
    std::optional<std::string> path = "x";
    std::thread worker([&] {
        yesNo = prompter.Message("q", "c", PromptButtons::YesNo, PromptIcon::Question);
        okCancel = prompter.Message("q", "c", PromptButtons::OkCancel, PromptIcon::Question);
        path = prompter.OpenFile({});
    });
    worker.join();
    EXPECT_EQ(yesNo, PromptAnswer::No);
    EXPECT_EQ(okCancel, PromptAnswer::Cancel);
    EXPECT_FALSE(path);
}

TEST_F(QtPrompterTest, FileRequestSetsUpTheDialog) {
    FileRequest request;
    request.caption = "Open";
    request.defaultExtension = ".vkq";
    request.filter = "Pallimore Queue File (*.vkq)|*.vkq|Pallimore Job File (*.vkj)|*.vkj|";
    for (const int view : {0, 1, 2, 3, 4}) {
        request.startupView = view;
        QFileDialog open;
        ApplyFileRequest(open, request, false);
        // Only view 2 selects the detailed list; 0, 1, 3 and 4 give the plain one.
        EXPECT_EQ(open.viewMode(), view == 2 ? QFileDialog::Detail : QFileDialog::List) << view;
        EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(open.defaultSuffix(), "vkq");
        // Of each description|pattern pair only the description is kept, as it already names the
        // pattern in brackets, and the trailing bar adds no empty filter.
        EXPECT_EQ(open.nameFilters(),
                  QStringList({"Pallimore Queue File (*.vkq)", "Pallimore Job File (*.vkj)"}));
    }
    QFileDialog save;
    request.width = 600;
    request.height = 400;
    ApplyFileRequest(save, request, true);
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(save.size(), QSize(600, 400));
}

}  // namespace
}  // namespace brisquel::ui

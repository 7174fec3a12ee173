// The log viewer and the folder picker, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <fstream>

#include "jobmanager/dialogs/CFolderBrowser.h"
#include "jobmanager/dialogs/CLogView.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::dialogs::test {
namespace {

namespace fs = std::filesystem;

// The temporary root serves as the log folder, so each test starts without a log and writes the
// files it needs.
class LogViewTest : public ::testing::Test {
protected:
    LogViewTest() { brisquel::test::EnsureQtApp(); }
    void Write(const std::string& name, const std::string& text) {
        // Binary mode keeps the line ends exactly as given, which the tests on mixed line ends
        // rely on. Writing the same name again replaces the old content.
        std::ofstream(root.path() / name, std::ios::binary) << text;
    }
    static QPlainTextEdit* Text(CLogView& view) { return view.findChild<QPlainTextEdit*>("1028"); }
    static QPushButton* DeleteButton(CLogView& view) { return view.findChild<QPushButton*>("1029"); }

    brisquel::test::TempRoot root;
    ui::ScriptedPrompter prompter;
};

TEST_F(LogViewTest, ThreeLinesShowAsThreeLines) {
    // Mixes both kinds of line end; ReadLog turns each into a carriage return and line feed.
    Write("log.txt", "one\ntwo\r\nthree\n");
    CLogView view(root.path(), prompter);
    EXPECT_EQ(view.LogText(), "one\r\ntwo\r\nthree\r\n");
    // The line end after the last line must not show as a fourth, empty line.
    EXPECT_EQ(Text(view)->document()->blockCount(), 3);
    EXPECT_EQ(Text(view)->toPlainText(), "one\ntwo\nthree");
    EXPECT_TRUE(Text(view)->isReadOnly());
    EXPECT_TRUE(DeleteButton(view)->isEnabled());

    // A last line without an end gets one, so the text comes out the same as for a finished line.
    Write("log.txt", "last line without an end");
    EXPECT_EQ(CLogView::ReadLog(root.path() / "log.txt"), "last line without an end\r\n");
}

TEST_F(LogViewTest, WithoutALogTheViewIsEmptyAndDeleteIsDisabled) {
    CLogView view(root.path(), prompter);
    EXPECT_EQ(view.LogText(), "");
    EXPECT_FALSE(DeleteButton(view)->isEnabled());
}

TEST_F(LogViewTest, DeleteLogRemovesTheLogAndTheRotatedLogsOnly) {
    Write("log.txt", "a\n");
    // Rotated logs are matched by more than their first letters: logo.png also begins with log and
    // has to survive.
    Write("log_9-05-07_12m14d2026y.log", "old\n");
    Write("log_9-05-07_12m14d2026y-1.log", "older\n");
    Write("notes.txt", "mine\n");
    Write("logo.png", "picture");
    CLogView view(root.path(), prompter);
    DeleteButton(view)->click();
    EXPECT_FALSE(fs::exists(root.path() / "log.txt"));
    EXPECT_FALSE(fs::exists(root.path() / "log_9-05-07_12m14d2026y.log"));
    EXPECT_FALSE(fs::exists(root.path() / "log_9-05-07_12m14d2026y-1.log"));
    EXPECT_TRUE(fs::exists(root.path() / "notes.txt"));
    EXPECT_TRUE(fs::exists(root.path() / "logo.png"));
    // The view empties itself and disables its button after the delete, without being opened
    // again, and the empty prompter log shows that no question was asked.
    EXPECT_EQ(view.LogText(), "");
    EXPECT_EQ(Text(view)->toPlainText(), "");
    EXPECT_FALSE(DeleteButton(view)->isEnabled());
    EXPECT_TRUE(prompter.Log().empty());
}

TEST_F(LogViewTest, TheReadIsBoundedToTheLogsTail) {
    // The file is 11 + 12 + 6 = 29 bytes. Its last 10 are the end of the second line, "ine" and
    // its line feed, then "third" and its line feed, so only the third line is whole. With a limit
    // of 1000 the whole file fits and its first line must not be dropped.
    Write("log.txt", "first line\nsecond line\nthird\n");
    // The tail cuts into "second line": that piece is dropped.
    EXPECT_EQ(CLogView::ReadLog(root.path() / "log.txt", 10), "third\r\n");
    EXPECT_EQ(CLogView::ReadLog(root.path() / "log.txt", 1000), "first line\r\nsecond line\r\nthird\r\n");
    // A missing file gives an empty optional, which is different from an empty log.
    EXPECT_FALSE(CLogView::ReadLog(root.path() / "missing.txt"));
}

TEST_F(LogViewTest, FolderBrowserShowsThePathAndReturnsTheChoice) {
    const fs::path folder = root.path() / "Chosen Folder";
    fs::create_directories(folder);
    CFolderBrowser browser(nullptr, "\nPlease Select Folder:");
    QString status;
    // Browse() blocks in the dialog's own event loop, so the steps are queued beforehand and run
    // inside it.
    QTimer::singleShot(0, [&] {
        QTreeView* tree = browser.Tree();
        auto* model = static_cast<QFileSystemModel*>(tree->model());
        tree->setCurrentIndex(model->index(QString::fromStdString(folder.string())));
        // Read before accept(), while the dialog is still open on the chosen folder.
        status = browser.StatusText();
        browser.Dialog()->accept();
    });
    ASSERT_TRUE(browser.Browse());
    EXPECT_EQ(browser.GetFolderPath(), folder.string());
    EXPECT_EQ(status, QString::fromStdString(folder.string()));

    CFolderBrowser cancelled(nullptr, "Pick");
    // Rejecting has to make Browse() return false even though it was given a valid starting
    // folder.
    QTimer::singleShot(0, [&] { cancelled.Dialog()->reject(); });
    EXPECT_FALSE(cancelled.Browse(folder.string()));
}

}  // namespace
}  // namespace brisquel::dialogs::test

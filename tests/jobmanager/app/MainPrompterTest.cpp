// The main dialog's own prompter: folder choices go through the folder picker.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QTreeView>

#include "jobmanager/app/MainPrompter.h"
#include "platform/ui/GuiBridge.h"
#include "tests/jobmanager/app/ModalHelper.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {
namespace {

// Checks that a folder choice opens a picker dialog with the given prompt as its first label and
// returns the folder selected in its tree, or nothing when the dialog is rejected.
TEST(MainPrompterTest, FolderChoicesUseTheFolderPicker) {
    brisquel::test::EnsureQtApp();
    brisquel::test::TempRoot root;
    const std::filesystem::path folder = root.path() / "Images";
    std::filesystem::create_directories(folder);
    ui::GuiBridge bridge;
    MainPrompter prompter(bridge, nullptr);

    QString title;
    QString status;
    // Must be armed before PickFolder, which does not return until the dialog closes; the texts
    // are copied out while the dialog still exists.
    WhenModal<QDialog>([&](QDialog* browser) {
        title = browser->findChildren<QLabel*>().front()->text();
        auto* tree = browser->findChild<QTreeView*>();
        auto* model = static_cast<QFileSystemModel*>(tree->model());
        tree->setCurrentIndex(model->index(QString::fromStdString(folder.string())));
        status = browser->findChild<QLabel*>("status")->text();
        browser->accept();
    });
    EXPECT_EQ(prompter.PickFolder("\nPlease Select Folder:", ""), folder.string());
    EXPECT_EQ(title, "\nPlease Select Folder:");
    EXPECT_EQ(status, QString::fromStdString(folder.string()));

    WhenModal<QDialog>([](QDialog* browser) { browser->reject(); });
    // The start folder is not handed back on a cancel: the result is empty although one was given.
    EXPECT_FALSE(prompter.PickFolder("\nPlease Select Folder:", folder.string()));
    bridge.Shutdown();
}

}  // namespace
}  // namespace brisquel::jobmanager::test

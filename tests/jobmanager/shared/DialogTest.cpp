/*
 * Drives the shared dialogs as a user would and reads back their titles, labels, modes and
 * results. Child widgets are mostly found by object name, which here is a number written as text,
 * so renaming one breaks the lookup. The test's own thread is the GUI thread: where a worker takes
 * part, the test runs the event loop by hand until the worker has moved on. Where a click brings
 * up a message box, the answer to it is arranged before the click.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <fstream>
#include <thread>

#include "jobmanager/shared/CAboutDlg.h"
#include "jobmanager/shared/CDownload.h"
#include "jobmanager/shared/CFileDialogEx.h"
#include "jobmanager/shared/CGdiPlusBitmapResource.h"
#include "jobmanager/shared/CHyperButtonEx.h"
#include "jobmanager/shared/CIconButton.h"
#include "platform/ui/Pictures.h"
#include "tests/jobmanager/app/ModalHelper.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::appshared {
namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApp(); }
};

TEST_F(DialogTest, DownloadShowsPercentAndCancelSetsTheFlagBeforeClosing) {
    CDownload download;
    download.show();
    auto* bar = download.findChild<QProgressBar*>("1021");
    EXPECT_EQ(download.windowTitle(), "Downloading 0%");
    download.SetProgress(42);
    EXPECT_EQ(download.windowTitle(), "Downloading 42%");
    EXPECT_EQ(bar->value(), 42);
    download.SetProgressUnknown();
    // A progress bar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // share done.
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(download.windowTitle(), "Downloading...");

    bool cancelledWhenClosed = false;
    // Runs while the dialog is closing and notes the flag at that moment. Were the flag set only
    // after the close, this would record false, and whoever reacts to the signal would miss the
    // cancel.
    QObject::connect(&download, &QDialog::rejected, [&] { cancelledWhenClosed = download.Cancelled(); });
    download.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(cancelledWhenClosed);
    EXPECT_FALSE(download.isVisible());
}

// The update thread drives the window through the bridge; the user's Cancel reaches it.
TEST_F(DialogTest, DownloadProgressFromAWorker) {
    ui::GuiBridge bridge;
    CDownloadProgress progress(bridge);
    // Tells the main thread how far the worker is: 1 once progress has been reported, 2 once End
    // has returned.
    std::atomic<int> step{0};
    std::thread worker([&] {
        progress.Begin();
        progress.SetProgress(17u);
        step = 1;
        while (!progress.Cancelled()) std::this_thread::yield();
        progress.End();
        step = 2;
    });
    CDownload* window = nullptr;
    while (step.load() < 1) QCoreApplication::processEvents();
    // One more pass for whatever was still queued when step turned 1, so that the title is up to
    // date below.
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CDownload*>(w)) window = d;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Downloading 17%");
    // Closes the window as Cancel does; the worker sees Cancelled() turn true, leaves its loop and
    // calls End.
    window->reject();
    while (step.load() < 2) QCoreApplication::processEvents();
    // Joined only after step reaches 2, so the GUI thread goes on handling events for as long as
    // the worker may need it.
    worker.join();
    // processEvents leaves deleteLater requests undone when no event loop is running, so they are
    // delivered here by name. After that no download window may be left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<CDownload*>(w), nullptr);
}

TEST_F(DialogTest, FileDialogViewModesAndKinds) {
    for (const int view : {0, 1, 2, 3, 4}) {
        CFileDialogEx dialog(view, true, ".vkq", "", 0x4,
                             "All File Types(*.vkq,*.vkj)|*.vkq;*.vkj;|Pallimore Queue File (*.vkq)|*.vkq|");
        // Only view 2 gives the detailed list; the other four values give the plain one.
        EXPECT_EQ(dialog.viewMode(), view == 2 ? QFileDialog::Detail : QFileDialog::List) << view;
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        // The filter text is pairs of a description and its patterns, split at bars. The patterns,
        // joined by spaces, replace the description's own brackets, and the semicolon after the
        // last pattern adds no empty one.
        EXPECT_EQ(dialog.nameFilters(),
                  QStringList({"All File Types(*.vkq *.vkj)", "Pallimore Queue File (*.vkq)"}));
        // Given as .vkq and kept without the dot.
        EXPECT_EQ(dialog.defaultSuffix(), "vkq");
    }
    CFileDialogEx save(3, false, ".jpg", "label.jpg", 0x4, "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|");
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
    CFileDialogEx several(2, true, {}, {}, CFileDialogEx::kAllowMultiSelect, {});
    EXPECT_EQ(several.fileMode(), QFileDialog::ExistingFiles);
}

TEST_F(DialogTest, ResourceImageLoadsAndASecondLoadReplacesTheFirst) {
    test::TempRoot root;
    QImage picture(12, 7, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString path = QString::fromStdString((root / "logo.gif.png").string());
    ASSERT_TRUE(picture.save(path, "PNG"));
    { std::ofstream(root / "broken.gif") << "GIF89a broken"; }

    CGdiPlusBitmapResource image;
    EXPECT_TRUE(image.IsEmpty());
    ASSERT_TRUE(image.Load(path));
    EXPECT_EQ(image.Image().size(), QSize(12, 7));
    // A failed load also drops the picture loaded before: the object ends up empty, not with the
    // old image.
    EXPECT_FALSE(image.Load(QString::fromStdString((root / "broken.gif").string())));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_FALSE(image.Load(":/missing/192.gif"));
    EXPECT_TRUE(image.IsEmpty());
}

TEST_F(DialogTest, AboutBoxOfBothPrograms) {
    VersionInfo version;
    version.productName = "Trundlebay";
    version.copyright = "Copyright (C) Example";
    version.major = 2;
    // Major and release are the first and third numbers of the version text; the two left at their
    // defaults show as 0, which gives 2.0.2.0.
    version.release = 2;

    CAboutDlg plain(AboutBoxConfig::JobManager("Example ", "www.example.com", "", version, 192));
    plain.show();
    EXPECT_EQ(plain.windowTitle(), "About Trundlebay");
    // isVisible is true only for a child of a window that is itself shown, so show() has to come
    // before this check and its counterpart for the other program.
    EXPECT_FALSE(plain.PictureLink()->isVisible());
    EXPECT_EQ(plain.ProductLink()->text(), "Example Trundlebay");
    EXPECT_TRUE(plain.ProductLink()->Flat());
    EXPECT_EQ(plain.findChild<QLabel*>("1151")->text(), "version 2.0.2.0");
    EXPECT_EQ(plain.findChild<QLabel*>("1098")->text(), "Copyright (C) Example");
    plain.SetStatus("Units: 1");
    EXPECT_EQ(plain.findChild<QLabel*>("1054")->text(), "Units: 1");

    version.productName = "Glimmerpad";
    CAboutDlg designer(AboutBoxConfig::Designer("Example ", "https://www.example.com",
                                                "https://logo.example.com", version, 346));
    designer.show();
    EXPECT_EQ(designer.windowTitle(), "About Glimmerpad");
    EXPECT_TRUE(designer.PictureLink()->isVisible());
    EXPECT_EQ(designer.PictureLink()->ImagePosition(), 2.0);
    // The size is taken in device-independent units, so the check also holds where the image has a
    // higher pixel ratio.
    EXPECT_EQ(designer.PictureLink()->Image().deviceIndependentSize().toSize(), ui::PictureSize(346));
    EXPECT_EQ(designer.PictureLink()->objectName(), "1164");
    EXPECT_EQ(designer.ProductLink()->objectName(), "1247");
    // The two programs name their labels differently: the version is 1151 in the first box and
    // 1178 in this one.
    EXPECT_EQ(designer.findChild<QLabel*>("1178")->text(), "version 2.0.2.0");
    EXPECT_NE(designer.findChild<QLabel*>("1177"), nullptr);
}

TEST_F(DialogTest, AboutBoxReturnPressesOkAndALinkThatCannotOpenSaysSo) {
    AboutBoxConfig config = AboutBoxConfig::JobManager("Example ", "www.example.com", "", VersionInfo{}, 192);
    config.productLinkTarget = "mailto:sales@example.com";  // nothing ShellOpen opens
    CAboutDlg box(config);
    box.show();
    auto* ok = box.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isDefault());

    QString said;
    // Set up before the click, because the message box is modal: the click returns only once
    // something has closed the box, and this callback does so after keeping its text.
    jobmanager::test::WhenModal<QMessageBox>([&](QMessageBox* message) {
        said = message->text();
        message->accept();
    });
    box.ProductLink()->click();
    EXPECT_EQ(said, "Unable to open mailto:sales@example.com.\nIt is not a web address.");
    // A link that fails to open leaves the About box as it was.
    EXPECT_TRUE(box.isVisible());

    // Return with the focus on the link closes the box instead of following the link.
    box.ProductLink()->setFocus();
    QTest::keyClick(box.ProductLink(), Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());
    // The key went to the link, yet the result is that of OK, the default button.
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace brisquel::appshared

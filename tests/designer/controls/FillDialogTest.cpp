/*
 * Checks the fill dialog and its picture, gradient and pattern pages through the values they
 * share. The tests fill dialog.values before show, then work the controls and look at what the
 * pages write back. The fill kinds that appear are 0 for a plain colour, 1 for a hatch, 2 for a
 * picture and 3 or 4 for a gradient, and acting on a page switches the kind to its own. The last
 * test shows pages in a CPropertiesSheet instead, where a page reaches its values through pointers
 * that must be set before the sheet is shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>

#include "PointerEvents.h"
#include "designer/controls/CEffectDlg.h"
#include "designer/controls/CFillGradientDlg.h"
#include "designer/controls/CFillPatternDlg.h"
#include "designer/controls/CFillPictureDlg.h"
#include "designer/controls/CHatchWellWnd.h"
#include "designer/controls/CMyTabCtrl.h"
#include "designer/controls/ControlId.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// Searches one page, not the whole dialog, because pages share control numbers: 1164 is a label on
// both the picture and the pattern page.
template <typename T>
T* Control(QWidget* page, int id) {
    auto* control = qobject_cast<T*>(FindControl(page, id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

class FillDialogTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApp(); }
};

TEST_F(FillDialogTest, PictureTabComesFirstWhateverTheKind) {
    for (int kind : {0, 1, 3, 4}) {
        CEffectDlg dialog;
        dialog.values.fillKind = kind;
        dialog.show();
        ASSERT_EQ(dialog.Tabs()->count(), 3);
        EXPECT_EQ(dialog.Tabs()->tabText(0), "Picture");
        EXPECT_EQ(dialog.Tabs()->tabText(1), "Gradient");
        EXPECT_EQ(dialog.Tabs()->tabText(2), "Pattern");
        EXPECT_EQ(dialog.Tabs()->currentIndex(), 0);
        EXPECT_TRUE(dialog.PicturePage()->isVisible());
    }
    CEffectDlg gradientOnly;
    // The pages value picks which tabs are made; the picture page left out here has a null
    // accessor, and the gradient tab moves up to index 0.
    gradientOnly.values.pages = kEffectGradient;
    gradientOnly.show();
    EXPECT_EQ(gradientOnly.Tabs()->count(), 1);
    EXPECT_EQ(gradientOnly.PicturePage(), nullptr);
    EXPECT_EQ(gradientOnly.Tabs()->tabText(0), "Gradient");
}

TEST_F(FillDialogTest, TransparencyShownAndApplied) {
    CEffectDlg dialog;
    dialog.values.pages = kEffectGradient;
    dialog.values.fillKind = 4;
    dialog.values.colours = 2;
    // The top byte is alpha, and 0xFF shows as transparency 0. Alpha 0 shows as 99, while a bar
    // set to 100 writes alpha 0.
    dialog.values.fillColour = 0xFF102030u;
    dialog.values.fillColour2 = 0x00405060u;
    dialog.show();
    QWidget* page = dialog.GradientPage();
    EXPECT_EQ(Control<QLineEdit>(page, 1139)->text(), "0");
    EXPECT_EQ(Control<QLineEdit>(page, 1138)->text(), "99");
    Control<QScrollBar>(page, 1167)->setValue(100);
    EXPECT_EQ(dialog.values.fillColour, 0x00102030u);
    // Just the alpha byte changes, and the second colour keeps its 0x405060.
    Control<QScrollBar>(page, 1169)->setValue(0);
    EXPECT_EQ(dialog.values.fillColour2, 0xFF405060u);
    EXPECT_EQ(Control<QLineEdit>(page, 1138)->text(), "0");
    EXPECT_TRUE(Control<QWidget>(page, 1047)->isVisible());
    EXPECT_FALSE(Control<QWidget>(page, 1170)->isVisible());
}

TEST_F(FillDialogTest, OneColourWithTheBarHalfwayIsMidGrey) {
    CEffectDlg dialog;
    dialog.values.pages = kEffectGradient;
    dialog.values.fillKind = 4;
    dialog.values.colours = 1;
    dialog.values.fillColour = 0xFFFF0000u;
    dialog.values.fillColour2 = 0xFF00FF00u;
    dialog.show();
    QWidget* page = dialog.GradientPage();
    EXPECT_TRUE(Control<QRadioButton>(page, 1215)->isChecked());
    EXPECT_FALSE(Control<QWidget>(page, 1047)->isVisible());
    QScrollBar* shade = Control<QScrollBar>(page, 1170);
    EXPECT_EQ(shade->value(), 0);  // starts black whatever the second colour is
    // With one colour the bar makes the second a grey, black at 0: a value of 50 gives 50 * 255 /
    // 100 = 127, or 0x7F, in each channel.
    shade->setValue(50);
    EXPECT_EQ(dialog.values.fillColour2, 0xFF7F7F7Fu);
    EXPECT_EQ(dialog.values.fillColour, 0xFFFF0000u);

    // The grey has overwritten fillColour2, so the page must have kept the green itself to write
    // it back here.
    Control<QRadioButton>(page, 1216)->click();  // two colours: the second button's colour
    EXPECT_EQ(dialog.values.colours, 2);
    EXPECT_EQ(dialog.values.fillColour2, 0xFF00FF00u);
}

// A fill that is not a gradient yet: the page shows its colour count chosen and the gradient
// it would make, and changes nothing until the user does.
TEST_F(FillDialogTest, GradientPageOfAnotherFillShowsAChoiceAndAPreview) {
    for (const int colours : {1, 2}) {
        CEffectDlg dialog;
        dialog.values.pages = kEffectGradient;
        dialog.values.fillKind = 0;  // a plain colour
        dialog.values.colours = colours;
        dialog.values.fillColour = 0xFFFF0000u;
        dialog.values.fillColour2 = 0xFF0000FFu;
        dialog.show();
        QWidget* page = dialog.GradientPage();
        EXPECT_EQ(Control<QRadioButton>(page, 1215)->isChecked(), colours == 1);
        EXPECT_EQ(Control<QRadioButton>(page, 1216)->isChecked(), colours == 2);
        // Compares the pixels three in from the left and right edges at half height; a flat fill
        // would make them equal.
        const QImage preview = Control<QWidget>(page, 1161)->grab().toImage();
        const int middle = preview.height() / 2;
        EXPECT_NE(preview.pixel(3, middle), preview.pixel(preview.width() - 4, middle)) << colours;
        // Drawing the preview must not write: blue has to stay even with one colour, where moving
        // the shade bar would replace it with a grey.
        EXPECT_EQ(dialog.values.fillKind, 0);
        EXPECT_EQ(dialog.values.fillColour2, 0xFF0000FFu);
    }
}

TEST_F(FillDialogTest, CornerAndCentreStylesKeepTheDirection) {
    for (int id : {1221, 1222}) {
        CEffectDlg dialog;
        dialog.values.pages = kEffectGradient;
        dialog.values.fillKind = 4;
        // The radio buttons are numbered 1217 + style, so style 2 checks 1219, and clicking 1222
        // gives style 5.
        dialog.values.gradientDirection = 2;
        dialog.values.style = 2;
        dialog.show();
        QWidget* page = dialog.GradientPage();
        EXPECT_TRUE(Control<QRadioButton>(page, 1219)->isChecked());
        // This moves the direction from 2 to 1, so the value to be kept below is one the page
        // wrote, not the one it started with.
        Control<QRadioButton>(page, 1218)->click();  // "&Vertical" first
        EXPECT_EQ(dialog.values.gradientDirection, 1);
        EXPECT_EQ(dialog.values.fillKind, 4);
        Control<QRadioButton>(page, id)->click();
        EXPECT_EQ(dialog.values.fillKind, 3);
        EXPECT_EQ(dialog.values.gradientDirection, 1);
        EXPECT_EQ(dialog.values.style, id - 1217);
        Control<QScrollBar>(page, 1167)->setValue(10);  // a recompute keeps kind 3
        EXPECT_EQ(dialog.values.fillKind, 3);
        EXPECT_EQ(dialog.values.gradientDirection, 1);
    }
}

TEST_F(FillDialogTest, ShowingThePatternPageWritesOpaqueColoursAndTheWellsHatch) {
    CEffectDlg dialog;
    dialog.values.fillColour = 0x80112233u;
    // Both alphas become 0xFF when the page is shown, but the well's foreground still holds
    // 0x80112233, the colour as it came in.
    dialog.values.fillColour2 = 0x10445566u;
    dialog.values.hatch = 5;
    dialog.show();
    dialog.Tabs()->SelectPage(2);
    CFillPatternDlg* page = dialog.PatternPage();
    ASSERT_TRUE(page->isVisible());
    Control<QWidget>(page, 1092)->grab();  // the preview paints
    EXPECT_EQ(dialog.values.fillColour, 0xFF112233u);
    EXPECT_EQ(dialog.values.fillColour2, 0xFF445566u);
    EXPECT_EQ(dialog.values.hatch, 5);
    EXPECT_EQ(page->Well()->foreground, 0x80112233u);

    // Choosing cell 37 names it, makes the fill a hatch and the preview follows.
    CHatchWellWnd* well = page->Well();
    const QPoint cell = well->CellRect(37).center();
    // The pick is a move to the cell's centre and a release there. The label and the kind are
    // checked at once, the hatch after the preview has painted.
    test::MoveTo(well, cell);
    test::ReleaseAt(well, cell);
    EXPECT_EQ(Control<QLabel>(page, 1164)->text(), "CruvedWaves");
    EXPECT_EQ(dialog.values.fillKind, 1);
    Control<QWidget>(page, 1092)->grab();
    EXPECT_EQ(dialog.values.hatch, 37);
}

TEST_F(FillDialogTest, StretchIsStoredAndSelectedAgain) {
    EffectValues values;
    {
        CEffectDlg dialog;
        dialog.values.pages = kEffectPicture;
        dialog.show();
        auto* combo = Control<QComboBox>(dialog.PicturePage(), 1096);
        ASSERT_EQ(combo->count(), 7);
        EXPECT_EQ(combo->itemText(6), "Stretch");
        combo->setCurrentIndex(6);
        // setCurrentIndex alone sends no activated signal, which Qt keeps for a choice by the
        // user, so the test sends it.
        emit combo->activated(6);
        // Stretch is stored as the pair wrap 4 and fit 2, and the second dialog must find the same
        // entry from these values.
        EXPECT_EQ(dialog.values.wrap, 4);
        EXPECT_EQ(dialog.values.fit, 2);
        EXPECT_EQ(dialog.values.fillKind, 2);
        values = dialog.values;
    }
    CEffectDlg again;
    again.values = values;
    again.show();
    EXPECT_EQ(Control<QComboBox>(again.PicturePage(), 1096)->currentText(), "Stretch");
}

TEST_F(FillDialogTest, AFileThatIsNoImageKeepsThePreviousPicture) {
    test::TempRoot root;
    const QString good = QString::fromStdString((root / "good.png").string());
    const QString bad = QString::fromStdString((root / "bad.jpg").string());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(good));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // A JPEG cut short, which the decoder shows with a grey lower part.
    const QString cutShort = QString::fromStdString((root / "cut.jpg").string());
    QImage detailed(64, 48, QImage::Format_RGB32);
    // Varied pixels give the JPEG enough data for the cut to reach the picture itself. The factors
    // keep the channels below 256: 63 * 4 = 252, 47 * 5 = 235 and 63 * 3 = 189.
    for (int y = 0; y < detailed.height(); ++y)
        for (int x = 0; x < detailed.width(); ++x) detailed.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) * 3));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(detailed.save(&buffer, "JPG"));
    jpeg.chop(jpeg.size() / 4);
    // Qt still gives an image for the shortened data, so a null check alone would let it through;
    // without this line the case could pass for the wrong reason.
    ASSERT_FALSE(QImage::fromData(jpeg, "JPG").isNull());
    QFile cut(cutShort);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(jpeg);
    cut.close();

    CEffectDlg dialog;
    dialog.values.pages = kEffectPicture;
    dialog.values.picture = "/old/picture.png";
    dialog.values.wrap = 1;
    dialog.show();
    CFillPictureDlg* page = dialog.PicturePage();
    QStringList messages;
    page->showMessage = [&](const QString& text) { messages << text; };
    EXPECT_EQ(Control<QLabel>(page, 1164)->text(), "/old/picture.png");

    for (const QString& path : {bad, cutShort}) {
        // Cleared each round, so that exactly one message is expected for each file.
        messages.clear();
        page->LoadPicture(path);
        EXPECT_EQ(messages, QStringList{"Not valid image file!"}) << path.toStdString();
        EXPECT_EQ(dialog.values.picture, "/old/picture.png");
        EXPECT_TRUE(page->picturePath.isEmpty());
        // 1097 stays hidden while no picture is loaded and appears after the good file below.
        EXPECT_FALSE(Control<QWidget>(page, 1097)->isVisible());
        EXPECT_TRUE(Control<QWidget>(page, 1079)->isVisible());
    }

    page->chooseFile = [&](QWidget*, const QString& folder, const QString& suffix) {
        EXPECT_EQ(folder.toStdString(), (root / "home").string());  // no clip art, no pictures folder
        EXPECT_EQ(suffix, "gif");
        return good;
    };
    // The page that refused two files must still take a good one, and now the new path and kind 2
    // are written.
    Control<QPushButton>(page, 1098)->click();
    EXPECT_EQ(dialog.values.picture, good);
    EXPECT_EQ(dialog.values.fillKind, 2);
    EXPECT_EQ(dialog.values.wrap, 1);  // from the placement shown
    EXPECT_TRUE(Control<QWidget>(page, 1097)->isVisible());
}

// Both picture buttons open where there are pictures to choose: the installed folder when it
// holds any, else the user's pictures folder; never a missing folder (whose name the file
// dialog would type in as a file name).
TEST_F(FillDialogTest, PictureButtonsOpenWhereThereArePictures) {
    const struct {
        int button;
        const char* installed;
    } cases[] = {{1094, "Backgrounds"}, {1098, "Clip Art"}};
    for (const auto& c : cases) {
        // Each button gets a fresh root, so its installed folder is missing at the first click.
        test::TempRoot root;
        std::filesystem::create_directories(root / "home/Pictures");
        const auto installed = root / "share/brisquel" / c.installed;
        CEffectDlg dialog;
        dialog.values.pages = kEffectPicture;
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Fill Effects");
        CFillPictureDlg* page = dialog.PicturePage();
        std::string asked;
        page->chooseFile = [&](QWidget*, const QString& folder, const QString&) {
            asked = folder.toStdString();
            // An empty path stands for a cancelled choice: there is no file to load, and the
            // button can be clicked again.
            return QString();
        };
        auto* button = Control<QPushButton>(page, c.button);
        button->click();
        EXPECT_EQ(asked, (root / "home/Pictures").string()) << c.installed << ": none installed";
        std::filesystem::create_directories(installed);
        button->click();
        EXPECT_EQ(asked, (root / "home/Pictures").string()) << c.installed << ": an empty folder";
        // The temporary stream closes at the end of this statement, so the file is on disk before
        // the click. Its content is no real picture; the folder counts as filled all the same.
        std::ofstream(installed / "stars.jpg") << "jpeg";
        button->click();
        EXPECT_EQ(asked, installed.string()) << c.installed;
    }
}

TEST_F(FillDialogTest, PictureFilterOffersOnlyTypesThePictureReaderReads) {
    // The readable types depend on the Qt image plugins present where the test runs.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const QString& entry : CFillPictureDlg::ImageFilter().split(";;")) {
        // Takes the text after the last opening bracket and drops the closing one; mid(2) below
        // then turns "*.jpg" into jpg.
        const QString patterns = entry.section('(', -1).chopped(1);  // "*.jpg *.jpeg"
        for (const QString& pattern : patterns.split(' ')) {
            if (pattern == "*") continue;
            const QByteArray type = pattern.mid(2).toLower().toLatin1();
            EXPECT_TRUE(readable.contains(type) || type == "exif") << pattern.toStdString();  // EXIF is JPEG
        }
    }
}

TEST_F(FillDialogTest, PropertiesSheetOpensItsOnePage) {
    Argb fill = 0x80112233u, fill2 = 0xFF445566u;
    int hatch = 9, kind = 0;
    // Made with new because the sheet becomes its parent and so deletes it. The four values are
    // declared before the sheet and outlive it.
    auto* page = new CFillPatternDlg;
    page->fillColour = &fill;
    page->fillColour2 = &fill2;
    page->hatch = &hatch;
    page->fillKind = &kind;
    CPropertiesSheet sheet(page);
    EXPECT_EQ(sheet.windowTitle(), "Properties");
    EXPECT_EQ(page->parentWidget(), &sheet);
    sheet.show();
    EXPECT_EQ(page->Well()->selection, 9);
    EXPECT_EQ(page->Well()->foreground, 0x80112233u);

    // A page missing its pointers says so and the sheet ends cancelled.
    auto* bare = new CFillGradientDlg;
    QStringList messages;
    bare->showMessage = [&](const QString& text) { messages << text; };
    CPropertiesSheet broken(bare);
    // Watches from before show, since the page may find its pointers missing while it is being
    // shown.
    QSignalSpy rejected(&broken, &QDialog::rejected);
    broken.show();
    // Lets queued events run first, so a rejection that arrives through the event loop is counted
    // too.
    QApplication::processEvents();
    EXPECT_EQ(messages, QStringList{"Invalid pointers in CFillPattern"});
    EXPECT_EQ(rejected.count(), 1);
}

}  // namespace
}  // namespace brisquel::designer

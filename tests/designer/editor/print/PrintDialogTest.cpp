/*
 * Drives the print dialog through its own widgets and checks three results: the preview, the
 * stored settings and the pages sent to a printer. The fixture builds a sheet label with a red
 * rectangle, opens the dialog on the printer "Office", and the tests then find controls by number
 * and type into them. A typed value moves its slider and redraws the preview at once, but reaches
 * the settings only when the dialog is confirmed, under the printer shown at that moment. One test
 * runs the whole path from the view through the dialog to a counting backend.
 */
#include "designer/editor/print/CMyPrintDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>

#include "designer/controls/CAutoEdit.h"
#include "designer/controls/ControlId.h"
#include "designer/document/DrawRect.h"
#include "designer/editor/print/CAdjustColorButton.h"
#include "designer/editor/print/CPrinterSettings.h"
#include "designer/editor/print/CZoomView.h"
#include "designer/editor/undo/UndoManager.h"
#include "platform/settings/Key.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/NullSpooler.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// Lists two queues; nothing else is asked of it by the dialog.
class TwoQueues final : public brisquel::test::NullSpooler {
public:
    // The tests select these two names with setCurrentText, which on a combo box that can't be
    // edited picks an existing entry and otherwise does nothing. Renaming one here would leave the
    // selection where it was.
    std::optional<std::vector<spooler::PrinterInfo>> ListPrinters(std::string*) override {
        spooler::PrinterInfo a{"Disc", "Disc printer driver", "usb://disc", "", false, true, 3, {}, {}};
        spooler::PrinterInfo b{"Office", "Office driver", "ipp://office", "", false, true, 5, {}, {}};
        return std::vector{a, b};
    }
};

// Accepts whatever it is sent and counts the pages. At 30 dpi the 5 x 3 inch sheet is just 150 x
// 90 pixels, and the fixed job number 5 lets a test recognise the value that comes back through
// the view.
class CountingBackend final : public PrintBackend {
public:
    std::optional<PrintDevice> OpenPrinter(const std::string& printer, std::string*) override {
        return PrintDevice{printer, 30, 30};
    }
    int StartDocument(const PrintDevice&, const PrintDocument&, std::string*) override { return 5; }
    bool WritePage(const QImage&, std::string*) override { return ++pages, true; }
    bool EndDocument(std::string*) override { return true; }
    void AbortDocument() override {}
    int pages = 0;
};

// Opens the stored section of one printer by the dialog's own naming function, so a test can plant
// values before Prepare and read back what Finish wrote.
settings::Key Section(const std::string& printer) {
    return settings::Key(settings::Hive::User,
                         std::string(kProfileRoot) + CPrinterSettings::GetSectionName(printer));
}

class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        SetTheUndoManager(&undo_);
        // A 5 x 3 inch sheet with one area of 4 x 2 inches.
        CTemplateFile sheet;
        sheet.kind = CTemplateFile::Sheet;
        sheet.areaCount = 1;
        sheet.pageWidth = 5;
        sheet.pageHeight = 3;
        CTemplateFile::CTemplateObject area;
        area.areaNumber = 1;
        area.shape = CTemplateFile::Rectangle;
        area.x = 2.5;
        area.y = 1.5;
        area.widthOrDiameter = 4;
        area.heightOrHoleDiameter = 2;
        sheet.objects.push_back(area);
        templates_ = {sheet};
        doc_.SetTemplates(&templates_);
        doc_.OnNewDocument();
        // A red rectangle over the whole area.
        auto* rect = doc_.AddObject(std::make_unique<CDrawRect>(LabelRect{-600, 300, 600, -300}));
        // Opaque and fully saturated, so that the saturation test has a strong colour to lose at
        // the middle of the picture.
        rect->fillColour = 0xFFFF0000;
        dialog_ = std::make_unique<CMyPrintDialog>(doc_, spooler_, prompter_);
        dialog_->Prepare("Office");
    }
    // The dialog goes first, while the document and the undo manager it was built on are still
    // there; the global pointer is then cleared because undo_ dies with the fixture.
    void TearDown() override {
        dialog_.reset();
        SetTheUndoManager(nullptr);
    }
    // Searches the children at every depth by control number. The result is null both when the
    // number is absent and when the widget is of another type, as qobject_cast then fails.
    template <class T>
    T* Control(int id) {
        for (QWidget* widget : dialog_->findChildren<QWidget*>())
            if (ControlId(widget) == id) return qobject_cast<T*>(widget);
        return nullptr;
    }
    CAutoEdit* Gamma() { return Control<CAutoEdit>(1163); }
    CAutoEdit* Saturation() { return Control<CAutoEdit>(1165); }
    QSlider* GammaSlider() { return Control<QSlider>(1162); }
    CAdjustColorButton* Preview() { return Control<CAdjustColorButton>(1168); }

    test::TempRoot root_;
    CUndoManager undo_;
    std::vector<CTemplateFile> templates_;
    CDrawDoc doc_;
    TwoQueues spooler_;
    ui::ScriptedPrompter prompter_;
    std::unique_ptr<CMyPrintDialog> dialog_;
};

// Without stored values both factors are 1.00, which the sliders hold in hundredths as 100.
// Finish(false) stands for a cancelled dialog: it gives no choice, and the typed 2.5 must leave no
// trace in the settings.
TEST_F(PrintDialogTest, StartsAtOneAndWritesOnlyWhenConfirmed) {
    EXPECT_EQ(Control<QComboBox>(1139)->currentText(), "Office");
    EXPECT_EQ(Gamma()->text(), "1.00");
    EXPECT_EQ(Saturation()->text(), "1.00");
    EXPECT_EQ(GammaSlider()->value(), 100);
    EXPECT_EQ(Control<QSlider>(1160)->value(), 100);
    Gamma()->setText("2.5");
    EXPECT_FALSE(dialog_->Finish(false));
    EXPECT_FALSE(Section("Office").GetString("Gamma"));
}

// The preview is drawn in the screen's own pixels (sharp on a scaled screen) and fills the
// preview square along the label's longer side.
TEST_F(PrintDialogTest, PreviewIsInTheScreensPixels) {
    const QImage& picture = Preview()->Picture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.devicePixelRatio(), Preview()->devicePixelRatioF());
    const QSizeF shown = picture.deviceIndependentSize();
    EXPECT_EQ(static_cast<int>(std::max(shown.width(), shown.height())), CMyPrintDialog::kPreviewSize);
}

// The first processEvents lets the opening paint happen before the count is taken, and the second
// delivers the repaint that the new text asked for. The field may go beyond its slider: 9 reaches
// the preview as 9.0 while the slider stops at its maximum of 300.
TEST_F(PrintDialogTest, FieldMovesItsSliderAndRedrawsThePreview) {
    dialog_->show();
    QApplication::processEvents();
    const int painted = Preview()->paintCount;
    Gamma()->setText("2.5");
    EXPECT_EQ(GammaSlider()->value(), 250);
    EXPECT_DOUBLE_EQ(Preview()->gamma, 2.5);
    QApplication::processEvents();
    EXPECT_GT(Preview()->paintCount, painted);
    Gamma()->setText("9");
    EXPECT_DOUBLE_EQ(Preview()->gamma, 9.0);
    EXPECT_EQ(GammaSlider()->value(), 300);
}

// The first check proves that the middle pixel starts out clearly red; without it an already grey
// picture would pass. Coordinates are halves of the image's own pixel size, so they hold on a
// scaled screen too.
TEST_F(PrintDialogTest, SaturationZeroPreviewsGrey) {
    const QRgb colour =
        Preview()->Adjusted().pixel(Preview()->Picture().width() / 2, Preview()->Picture().height() / 2);
    EXPECT_GT(qRed(colour), qGreen(colour) + 100);
    Saturation()->setText("0");
    const QRgb grey =
        Preview()->Adjusted().pixel(Preview()->Picture().width() / 2, Preview()->Picture().height() / 2);
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
}

// A step that would pass its bound is dropped whole, not cut short: 296 + 5 is 301, so the slider
// stays at 296. Page steps of 20 stop well inside the range, since 201 + 20 = 221 is refused while
// 200 + 20 = 220 is taken. Jumping to either end still reaches 5 and 300.
TEST_F(PrintDialogTest, SliderSteps) {
    struct Case {
        int from;
        QAbstractSlider::SliderAction action;
        int to;
    };
    const Case cases[] = {
        {296, QAbstractSlider::SliderSingleStepAdd, 296}, {290, QAbstractSlider::SliderSingleStepAdd, 295},
        {14, QAbstractSlider::SliderSingleStepSub, 14},   {15, QAbstractSlider::SliderSingleStepSub, 10},
        {200, QAbstractSlider::SliderPageStepAdd, 220},   {201, QAbstractSlider::SliderPageStepAdd, 201},
        {105, QAbstractSlider::SliderPageStepSub, 85},    {104, QAbstractSlider::SliderPageStepSub, 104},
        {100, QAbstractSlider::SliderToMaximum, 300},     {100, QAbstractSlider::SliderToMinimum, 5},
    };
    for (const Case& c : cases) {
        // Each start value is set through the field, which also proves that text such as "2.96"
        // arrives as exactly 296 and isn't lost to rounding down.
        Gamma()->setText(CMyPrintDialog::FormatValue(c.from / 100.0));
        ASSERT_EQ(GammaSlider()->value(), c.from);
        GammaSlider()->triggerAction(c.action);
        EXPECT_EQ(GammaSlider()->value(), c.to) << c.from << " " << c.action;
        EXPECT_EQ(Gamma()->text(), CMyPrintDialog::FormatValue(c.to / 100.0));
    }
    // The keyboard goes the same way.
    Gamma()->setText("2.96");
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(GammaSlider(), &right);
    EXPECT_EQ(GammaSlider()->value(), 296);
}

// Switching printers keeps the values on screen, and OK writes them to the new printer alone. They
// are stored as the field's text: the loaded gamma as "1.50", the typed saturation as "0.5", while
// Office keeps its original "1.5".
TEST_F(PrintDialogTest, SwitchedPrinterGetsTheValuesOnOk) {
    Section("Office").SetString("Gamma", "1.5");
    dialog_->Prepare("Office");
    EXPECT_EQ(Gamma()->text(), "1.50");
    Control<QComboBox>(1139)->setCurrentText("Disc");
    EXPECT_EQ(Gamma()->text(), "1.50");  // not reloaded
    Saturation()->setText("0.5");
    const auto choice = dialog_->Finish(true);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->printer, "Disc");
    EXPECT_EQ(Section("Disc").GetString("Gamma"), "1.50");
    EXPECT_EQ(Section("Disc").GetString("Saturation"), "0.5");
    EXPECT_EQ(Section("Office").GetString("Gamma"), "1.5");
}

// A refused accept leaves the dialog usable: it shows a message, sets no accepted result, and the
// same dialog goes through once the value is corrected.
TEST_F(PrintDialogTest, GammaZeroIsRefused) {
    Gamma()->setText("0");
    dialog_->accept();
    EXPECT_NE(dialog_->result(), QDialog::Accepted);
    ASSERT_FALSE(prompter_.MessageTexts().empty());
    Gamma()->setText("0.5");
    dialog_->accept();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
}

TEST_F(PrintDialogTest, DrivesThePrintEngine) {
    CZoomView view(doc_);
    CountingBackend backend;
    // Has to be queued before Print, which doesn't return until the dialog is closed. The zero
    // timer fires once events are processed there, sets three copies and confirms.
    QTimer::singleShot(0, dialog_.get(), [this] {
        Control<QSpinBox>(1154)->setValue(3);
        dialog_->accept();
    });
    EXPECT_EQ(view.Print(*dialog_, backend, prompter_, "Disc"), 5);
    EXPECT_EQ(backend.pages, 3);
    EXPECT_EQ(Section("Disc").GetString("Gamma"), "1.00");
}

// The printer list's label shows "Name:" with its mnemonic, which takes the keyboard to the list.
TEST_F(PrintDialogTest, NameLabelLeadsToThePrinterList) {
    QLabel* name = nullptr;
    for (QLabel* label : dialog_->findChildren<QLabel*>())
        if (label->text() == "&Name:") name = label;
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->buddy(), Control<QComboBox>(1139));
    // Every label reads as a whole word: the gamma slider's is "Gamma:".
    QStringList texts;
    // The list's contains compares whole strings, so a caption cut short or split over two labels
    // would not match.
    for (QLabel* label : dialog_->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Gamma:")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Saturation:"));
}

}  // namespace
}  // namespace brisquel::designer

namespace brisquel::designer {
namespace {

// The handler gets the name that is selected at the moment of the click, so a change of printer
// between two clicks shows up in the second call.
TEST_F(PrintDialogTest, PropertiesOpensTheSetupOfTheShownPrinter) {
    std::vector<std::string> asked;
    dialog_->onProperties = [&](const std::string& printer) { asked.push_back(printer); };
    auto* properties = Control<QPushButton>(1025);
    ASSERT_NE(properties, nullptr);
    properties->click();
    Control<QComboBox>(1139)->setCurrentText("Disc");
    properties->click();
    EXPECT_EQ(asked, (std::vector<std::string>{"Office", "Disc"}));
}

}  // namespace
}  // namespace brisquel::designer

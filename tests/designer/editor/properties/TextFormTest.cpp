/*
 * Works the text panel, mostly its format page, and checks the text objects, the undo steps and
 * the defaults after each kind of change. Objects are prepared and selected first, since selecting
 * is what loads the page. The path list decides which justifications are offered and whether the
 * aspect lock is enabled, so those tests choose a path and then read the other controls. Shapes in
 * the same selection must stay untouched.
 */
#include "designer/editor/properties/CTextForm.h"

#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QSlider>

#include "designer/controls/CAutoEdit.h"
#include "designer/controls/CColourPicker.h"
#include "designer/controls/CMyTabCtrl.h"
#include "designer/editor/properties/CTextFormatPage.h"
#include "platform/ui/Pictures.h"
#include "tests/designer/editor/properties/PanelFixture.h"

namespace brisquel::designer::test {
namespace {

class TextFormTest : public PanelFixture {
protected:
    // Controls are looked up on the format page, not on the whole text panel, so ids on the font
    // and effects pages are out of reach here.
    CTextFormatPage* Page() { return panels_->TextPanel()->FormatPage(); }
    template <class W>
    W* Get(int id) {
        return Control<W>(Page(), id);
    }
    QStringList Entries(int id) {
        QStringList entries;
        auto* list = Get<QComboBox>(id);
        for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
        return entries;
    }
};

TEST_F(TextFormTest, CurvedPathFitsTheTextToTheDiscAndOffersThreeJustifications) {
    CDrawText* text = AddText({-100, 50, 100, -50}, "Round");
    SelectOnly({text});
    EXPECT_FALSE(Get<QCheckBox>(1227)->isEnabled());  // straight text has no aspect lock
    Choose(Get<QComboBox>(1104), 1);
    // The square is 300 units for each unit of the outer diameter, cut to a whole number. Both
    // halves are cut toward zero, so an odd side of 1417 would give -708 to 708.
    const auto side = static_cast<std::int32_t>(300.0 * doc_.GetOuterDiameter());
    EXPECT_EQ(text->position, (LabelRect{-side / 2, -side / 2, side / 2, side / 2}));
    EXPECT_DOUBLE_EQ(text->aspectRatio, 1.0);
    EXPECT_EQ(text->PathKind(), 1u);
    EXPECT_EQ(Entries(1070), (QStringList{"Left", "Center", "Right"}));
    EXPECT_TRUE(Get<QCheckBox>(1227)->isEnabled());
    // The path, the new rectangle and the aspect ratio are all one step.
    EXPECT_EQ(UndoSize(), 1);

    // The fit is asked once: a later change leaves the rectangle.
    text->position = {-10, 10, 10, -10};
    Get<QLineEdit>(1263)->setText("20");
    EXPECT_EQ(text->position, (LabelRect{-10, 10, 10, -10}));
    EXPECT_EQ(text->tracking, 20);
}

TEST_F(TextFormTest, SpiralWithRightJustificationOffersTopAndBottomAndSelectsTop) {
    CDrawText* text = AddText({-100, 50, 100, -50}, "Spin");
    // Justification 2 is Right, the third row. A spiral offers two rows, so that value has no
    // place in its list and must fall back to row 0, in the list and in the object.
    text->justification = 2;
    SelectOnly({text});
    EXPECT_EQ(Entries(1070), (QStringList{"Left", "Center", "Right"}));
    EXPECT_EQ(Get<QComboBox>(1070)->currentIndex(), 2);
    Choose(Get<QComboBox>(1104), 3);
    EXPECT_EQ(Entries(1070), (QStringList{"Top", "Bottom"}));
    EXPECT_EQ(Get<QComboBox>(1070)->currentIndex(), 0);
    EXPECT_EQ(text->PathKind(), 3u);
    EXPECT_EQ(text->justification, 0u);
    // Going back to a straight path must bring the three entries back and turn the lock off again.
    Choose(Get<QComboBox>(1104), 0);
    EXPECT_EQ(Entries(1070), (QStringList{"Left", "Center", "Right"}));
    EXPECT_FALSE(Get<QCheckBox>(1227)->isEnabled());
}

TEST_F(TextFormTest, TheLockBoxSetsOnlyTheAspectLockOfEachPath) {
    CDrawText* curved = AddText({-300, 300, 300, -300}, "Arc");
    CDrawText* spiral = AddText({-300, 300, 300, -300}, "Spiral");
    curved->pathStyle = 1;
    spiral->pathStyle = 4;
    // The curved text is selected last, so it is the one the page shows.
    SelectOnly({spiral, curved});
    auto* lock = Get<QCheckBox>(1227);
    ASSERT_TRUE(lock->isEnabled());
    lock->click();
    // The lock is the bit 0x100 added to the path number: 1 becomes 0x101 and 4 becomes 0x104.
    // Writing the shown style whole would turn the spiral into a curve. The defaults take the
    // value of the text shown.
    EXPECT_EQ(curved->pathStyle, 0x101u);
    EXPECT_EQ(spiral->pathStyle, 0x104u);
    EXPECT_EQ(TheDrawDefaults().pathStyle, 0x101u);
    EXPECT_EQ(UndoSize(), 1);
}

TEST_F(TextFormTest, TheTemplateStartsTheJustificationListWithCentered) {
    // No text has been shown yet, so the list still has its starting entries with Centered. Once a
    // text is loaded the middle entry reads Center, as other tests here expect.
    EXPECT_EQ(Entries(1070), (QStringList{"Left", "Centered", "Right"}));
    EXPECT_EQ(Entries(1104),
              (QStringList{"Straight", "Curved Clockwise", "Curved CCW", "Spiral CW", "Spiral CCW"}));
}

// Each tab shows its own picture, not a letter drawn in its place.
TEST_F(TextFormTest, TheTabsShowTheirPictures) {
    auto* tabs = panels_->TextPanel()->findChild<CMyTabCtrl*>();
    ASSERT_NE(tabs, nullptr);
    // Stops here on a wrong count, because the loop below asks for three icons.
    ASSERT_EQ(tabs->count(), 3);
    const char* pictures[] = {"tab-text-format", "tab-font", "tab-text-effects"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pictures[i]);
        const QImage shown = tabs->tabIcon(i).pixmap(QSize(16, 16), 2.0).toImage();
        // Both images are drawn 16 by 16 at scale 2 and brought to one pixel format, so a
        // difference means a different picture and not a different storage format.
        EXPECT_EQ(
            shown.convertToFormat(QImage::Format_ARGB32),
            ui::RenderPicture(pictures[i], {16, 16}, 2.0).toImage().convertToFormat(QImage::Format_ARGB32));
    }
}

TEST_F(TextFormTest, AColourChangeRecoloursEveryTextAndKeepsEachContent) {
    CDrawText* first = AddText({-100, 50, 100, -50}, "First");
    CDrawText* second = AddText({-100, 250, 100, 150}, "Second");
    CDrawRect* rect = AddRect({0, 100, 200, 0});
    // The rectangle is selected last, yet the text colour must go to both texts and leave its fill
    // and line alone.
    SelectOnly({first, second, rect});
    const ArgbColour rectFill = rect->fillColour, rectLine = rect->lineColour;
    auto* picker = Get<CColourPicker>(1008);
    picker->SetColour(RgbRef(255, 0, 0));
    emit picker->notify(UWM_COLOUR_SELENDOK, RgbRef(255, 0, 0), 1008);
    // RgbRef(255, 0, 0) with full alpha is 0xFFFF0000.
    EXPECT_EQ(first->textColour, 0xFFFF0000u);
    EXPECT_EQ(second->textColour, 0xFFFF0000u);
    EXPECT_EQ(first->text, "First");
    EXPECT_EQ(second->text, "Second");
    EXPECT_EQ(rect->fillColour, rectFill);
    EXPECT_EQ(rect->lineColour, rectLine);
    EXPECT_EQ(UndoSize(), 1);
    // One undo restores both texts, since they were recoloured in one step.
    view_->OnUndo();
    EXPECT_EQ(first->textColour, kOpaqueBlack);
    EXPECT_EQ(second->textColour, kOpaqueBlack);
}

TEST_F(TextFormTest, EditsApplyTheirOwnPropertyEachAsOneStep) {
    CDrawText* text = AddText({-100, 50, 100, -50}, "Words");
    SelectOnly({text});
    Get<QPlainTextEdit>(1083)->setPlainText("Two\nlines");
    // The edit uses a bare line feed, while the object stores a carriage return and line feed.
    // Text compared with the object has to use the stored form.
    EXPECT_EQ(text->text, "Two\r\nlines");
    Get<QLineEdit>(1265)->setText("45.5");
    EXPECT_FLOAT_EQ(text->rotation, 45.5f);
    Get<QLineEdit>(1264)->setText("-30");
    EXPECT_EQ(text->leading, -30);
    Get<QSlider>(1238)->setValue(25);
    // The slider fills in the transparency edit, and that echo must not add a step of its own.
    EXPECT_EQ(Get<QLineEdit>(1085)->text(), "25");
    EXPECT_EQ(text->transparency, 25);
    Choose(Get<QComboBox>(1070), 0);
    EXPECT_EQ(text->justification, 0u);
    // Text, rotation, leading, transparency and justification make five.
    EXPECT_EQ(UndoSize(), 5);
    // The defaults follow the edits too, with the same stored line ends.
    EXPECT_EQ(TheDrawDefaults().text, "Two\r\nlines");
    EXPECT_FLOAT_EQ(TheDrawDefaults().rotation, 45.5f);
}

TEST_F(TextFormTest, InsertDataFieldPutsTheTagAtTheCaretInOneStep) {
    CDrawText* text = AddText({-100, 50, 100, -50}, "Hello World");
    SelectOnly({text});
    auto* edit = Get<QPlainTextEdit>(1083);
    QTextCursor cursor = edit->textCursor();
    // Positions 6 to 11 cover the five letters of World, so the tag replaces them instead of being
    // inserted beside them.
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);  // "World" selected
    edit->setTextCursor(cursor);
    DATAFIELD field = NewDataField(TheDataFieldList());
    field.kind = DFT_YEAR;
    dataFields_->answer = DataFieldDialogs::NewField{field, QString::fromStdString(field.label)};
    Get<QPushButton>(1120)->click();
    EXPECT_EQ(text->text, "Hello " + field.label);
    // SetUp emptied the list, so a size of one means the accepted field was entered once.
    ASSERT_EQ(TheDataFieldList().size(), 1u);
    EXPECT_EQ(TheDataFieldList().front().kind, DFT_YEAR);
    EXPECT_EQ(UndoSize(), 1);
    EXPECT_TRUE(doc_.IsModified());
    view_->OnUndo();
    EXPECT_EQ(text->text, "Hello World");

    // A cancelled dialog changes nothing.
    dataFields_->answer.reset();
    Get<QPushButton>(1120)->click();
    // Still one: the undo above took back the text but left the field in the list, and the
    // cancelled dialog added none.
    EXPECT_EQ(TheDataFieldList().size(), 1u);
}

TEST_F(TextFormTest, DataFieldListInsertsIntoTheTextEdit) {
    Get<QPushButton>(1128)->click();
    // The list dialog must be handed this very edit, since it is the place its tags go.
    EXPECT_EQ(dataFields_->listTarget, Get<QPlainTextEdit>(1083));
}

TEST_F(TextFormTest, CenterCentresTheTextsOnly) {
    CDrawText* text = AddText({100, 300, 300, 200}, "Centre");
    CDrawRect* rect = AddRect({100, 300, 300, 200});
    SelectOnly({rect, text});
    Get<QPushButton>(1152)->click();
    // A straight text then sizes its rectangle to the text around that centre.
    EXPECT_LE(std::abs(text->position.left + text->position.right), 1);
    EXPECT_LE(std::abs(text->position.top + text->position.bottom), 1);
    EXPECT_EQ(rect->position, (LabelRect{100, 300, 300, 200}));
    EXPECT_EQ(UndoSize(), 1);
}

TEST_F(TextFormTest, WithNothingSelectedTheDefaultsChangeAndThePathWaits) {
    view_->OnToolCommand(kShapeText);
    Get<QLineEdit>(1263)->setText("15");
    EXPECT_EQ(TheDrawDefaults().tracking, 15);
    // Unlike the tracking above, a path chosen with nothing selected is not written to the
    // defaults, which stay at 0 for a straight text.
    Choose(Get<QComboBox>(1104), 2);
    EXPECT_EQ(TheDrawDefaults().pathStyle, 0u);
    EXPECT_EQ(UndoSize(), 0);
}

TEST_F(TextFormTest, ControlsHaveTheirRanges) {
    auto* rotation = Get<CAutoEdit>(1265);
    // Five characters are just enough for 359.9, the largest angle.
    EXPECT_EQ(rotation->TextLimit(), 5);
    auto* spin = Get<CNumSpinCtrl>(1031);
    EXPECT_DOUBLE_EQ(spin->Minimum(), 0.0);
    EXPECT_DOUBLE_EQ(spin->Maximum(), 359.9);
    EXPECT_DOUBLE_EQ(spin->Step(), 0.1);
    const struct {
        int spin;
        double minimum, maximum;
    } spins[] = {{1029, -1000, 1000}, {1030, -1000, 1000}, {1028, 0, 100}};
    for (const auto& s : spins) {
        EXPECT_EQ(Get<CNumSpinCtrl>(s.spin)->Minimum(), s.minimum) << s.spin;
        EXPECT_EQ(Get<CNumSpinCtrl>(s.spin)->Maximum(), s.maximum) << s.spin;
    }
    EXPECT_EQ(Get<QSlider>(1238)->maximum(), 100);
    EXPECT_EQ(FindControl(Page(), 1083)->toolTip(), "Enter text here");

    CDrawText* text = AddText({-100, 50, 100, -50}, "Words");
    SelectOnly({text});
    // One value above its range and one below, in different edits. Both are refused with a message
    // naming that edit's own limits, in the order they were entered, and no step is recorded.
    Get<QLineEdit>(1263)->setText("1001");
    Get<QLineEdit>(1085)->setText("-1");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Please enter an integer between -1000 and 1000.",
                                                    "Please enter an integer between 0 and 100."}));
    EXPECT_EQ(UndoSize(), 0);
}

TEST_F(TextFormTest, ShowingThePanelBringsTheFormatPageForward) {
    CTextForm* form = panels_->TextPanel();
    CMyTabCtrl* tabs = form->Tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Format");
    EXPECT_EQ(tabs->tabText(1), "Font");
    EXPECT_EQ(tabs->tabText(2), "Effects");
    // The host has to be visible first, or the page could not count as visible at the end.
    host_->show();
    form->show();
    tabs->SelectPage(2);
    // Hiding and showing the form stands for going to another panel and back. The Effects page was
    // in front before, so page 0 afterwards comes from the showing itself.
    form->hide();
    form->show();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(form->FormatPage()->isVisible());
}

}  // namespace
}  // namespace brisquel::designer::test

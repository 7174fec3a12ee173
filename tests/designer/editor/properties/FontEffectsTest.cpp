/*
 * Drives the font and effects pages of the text panel through their controls and checks what
 * reaches the selected texts, the drawing defaults and the undo stack. Tests add texts to the
 * document, select them, operate a control found by its numeric id and compare the objects'
 * fields. Some count undo steps to show how many a user action makes, or count the messages shown
 * for bad input.
 */
#include <QCheckBox>
#include <QSlider>
#include <QTest>

#include "designer/controls/CColourPicker.h"
#include "designer/editor/properties/CTextEffects.h"
#include "designer/editor/properties/CTextFontPage.h"
#include "designer/editor/properties/CTextForm.h"
#include "designer/editor/properties/PropertyMappings.h"
#include "tests/designer/editor/properties/PanelFixture.h"

namespace brisquel::designer::test {
namespace {

class FontEffectsTest : public PanelFixture {
protected:
    CTextFontPage* Font() { return panels_->TextPanel()->FontPage(); }
    CTextEffects* Effects() { return panels_->TextPanel()->EffectsPage(); }
};

TEST_F(FontEffectsTest, AFamilyAlreadyInTheListIsNotAddedAgain) {
    CTextFontPage::CFontCombo list;
    // The result is the number of families really added. The second Alpha is dropped within one
    // call, and Beta in the next, so Gamma lands at index 2.
    EXPECT_EQ(list.AddFamilies({"Alpha", "Beta", "Alpha"}), 2);
    EXPECT_EQ(list.AddFamilies({"Beta", "Gamma"}), 1);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemText(2), "Gamma");
    EXPECT_FALSE(list.itemIcon(0).isNull());  // the font picture before the name

    auto* fonts = Control<QComboBox>(Font(), 1009);
    QStringList names;
    for (int i = 0; i < fonts->count(); ++i) names << fonts->itemText(i);
    // removeDuplicates returns how many entries it removed, so 0 means that the names are unique.
    EXPECT_EQ(names.removeDuplicates(), 0);
    Font()->FillFontList({});
    EXPECT_EQ(Messages(), std::vector<std::string>{"No TRUETYPE Fonts found"});
}

TEST_F(FontEffectsTest, TheSizeListHoldsTheHundredAndElevenSizes) {
    auto* sizes = Control<QComboBox>(Font(), 1014);
    // The checked entries fit steps of 1 from 8 to 12, of 2 from 14 to 200, of 10 from 210 to 300,
    // then 320 and 340: 5 + 94 + 10 + 2 = 111.
    ASSERT_EQ(sizes->count(), 111);
    EXPECT_EQ(sizes->itemText(0), "8");
    EXPECT_EQ(sizes->itemText(4), "12");
    EXPECT_EQ(sizes->itemText(5), "14");
    EXPECT_EQ(sizes->itemText(98), "200");
    EXPECT_EQ(sizes->itemText(99), "210");
    EXPECT_EQ(sizes->itemText(108), "300");
    EXPECT_EQ(sizes->itemText(109), "320");
    EXPECT_EQ(sizes->itemText(110), "340");
    EXPECT_EQ(sizes->itemData(110).toInt(), 340);
    EXPECT_EQ(FontSizes().size(), 111u);
}

TEST_F(FontEffectsTest, TypingASizeThatIsInNoEntrySetsItWithTheListUnselected) {
    CDrawText* text = AddText({-100, 50, 100, -50}, "Size");
    SelectOnly({text});
    auto* sizes = Control<QComboBox>(Font(), 1014);
    // Cleared first, or the digits would be added to the size already shown.
    sizes->lineEdit()->clear();
    QTest::keyClicks(sizes->lineEdit(), "13");
    EXPECT_EQ(Font()->Size(), 13);
    EXPECT_EQ(text->fontSize, 13);
    EXPECT_EQ(sizes->currentIndex(), -1);
    EXPECT_EQ(sizes->currentText(), "13");
    EXPECT_EQ(TheDrawDefaults().fontSize, 13);

    // 14 is at index 5 and the steps are 2, so index 10 is 14 + 5 * 2 = 24.
    Choose(sizes, 10);  // "24"
    EXPECT_EQ(text->fontSize, 24);
}

TEST_F(FontEffectsTest, StrikeoutOnABoldTextGivesStyleNineAndLoadsBack) {
    CDrawText* text = AddText({-100, 50, 100, -50}, "Bold");
    text->fontStyle = 1;
    SelectOnly({text});
    auto* styles = Control<QComboBox>(Font(), 1011);
    EXPECT_EQ(styles->currentText(), "Bold");
    Control<QCheckBox>(Font(), 1002)->click();
    // Strikeout is the bit 8, added to bold's 1.
    EXPECT_EQ(text->fontStyle, 9u);
    EXPECT_EQ(UndoSize(), 1);

    // Dropping the selection and selecting again makes the page load its state from the text
    // instead of keeping what the click left.
    SelectOnly({});
    SelectOnly({text});
    EXPECT_EQ(styles->currentText(), "Bold");
    EXPECT_TRUE(Control<QCheckBox>(Font(), 1002)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(Font(), 1004)->isChecked());
}

TEST_F(FontEffectsTest, FontChangesEditOnlyTheirPartOfEachText) {
    CDrawText* bold = AddText({-100, 50, 100, -50}, "A");
    CDrawText* italic = AddText({-100, 250, 100, 150}, "B");
    bold->fontStyle = 1;
    bold->fontSize = 30;
    // The texts start with different styles and sizes, so a page that wrote its whole state would
    // show up as a lost bit or a changed size.
    italic->fontStyle = 2 | kStyleStrikeout;
    SelectOnly({bold, italic});
    Control<QCheckBox>(Font(), 1004)->click();  // underline
    EXPECT_EQ(bold->fontStyle, 1u | kStyleUnderline);
    EXPECT_EQ(italic->fontStyle, 2u | kStyleStrikeout | kStyleUnderline);
    EXPECT_EQ(bold->fontSize, 30);
    auto* fonts = Control<QComboBox>(Font(), 1009);
    // A machine without fonts leaves the list empty, and there is nothing to choose.
    if (fonts->count() > 0) {
        Choose(fonts, 0);
        EXPECT_EQ(bold->fontName, fonts->itemText(0).toStdString());
        EXPECT_EQ(italic->fontName, fonts->itemText(0).toStdString());
        EXPECT_EQ(bold->fontSize, 30);
    }
}

TEST_F(FontEffectsTest, EffectsWriteTheirPropertyAndEveryPickerStepButCancelApplies) {
    CDrawText* text = AddText({-100, 50, 100, -50}, "Glow");
    CDrawText* other = AddText({-100, 250, 100, 150}, "Other");
    other->edgeSize = 44;
    SelectOnly({other, text});
    Choose(Control<QComboBox>(Effects(), 1072), 4);
    EXPECT_EQ(text->edgeStyle, 4);
    EXPECT_EQ(other->edgeStyle, 4);
    EXPECT_EQ(other->edgeSize, 44);
    Control<QSlider>(Effects(), 1109)->setValue(-20);
    EXPECT_EQ(text->shadowX, -20);
    Control<QCheckBox>(Effects(), 1114)->click();
    EXPECT_EQ(text->shadow, 1);
    Control<QSlider>(Effects(), 1111)->setValue(60);
    EXPECT_EQ(Control<QLineEdit>(Effects(), 1082)->text(), "60");
    EXPECT_EQ(text->shadowTransparency, 60);
    // Four changes give four steps, although two texts are selected.
    EXPECT_EQ(UndoSize(), 4);

    CColourPicker* edge = Effects()->EdgePicker();
    edge->SetColour(RgbRef(0, 255, 0));
    for (int code : {UWM_COLOUR_DROPDOWN, UWM_COLOUR_SELCHANGE, UWM_COLOUR_CLOSEUP, UWM_COLOUR_SELENDOK})
        emit edge->notify(code, RgbRef(0, 255, 0), 1012);
    // Four notifications add one step each, 4 + 4 = 8, even with the same colour each time; the
    // cancel below adds none.
    EXPECT_EQ(UndoSize(), 8);
    emit edge->notify(UWM_COLOUR_SELENDCANCEL, RgbRef(0, 255, 0), 1012);
    EXPECT_EQ(UndoSize(), 8);
    // The green of RgbRef is stored with a full alpha byte of FF in front.
    EXPECT_EQ(text->edgeColour, 0xFF00FF00u);
    EXPECT_EQ(TheDrawDefaults().edgeColour, 0xFF00FF00u);
}

TEST_F(FontEffectsTest, EffectsControlsHaveTheirRanges) {
    const struct {
        int id;
        int minimum, maximum;
    } sliders[] = {{1109, -127, 128}, {1110, -127, 128}, {1112, 0, 255},
                   {1108, 0, 255},    {1113, 0, 100},    {1111, 0, 100}};
    for (const auto& s : sliders) {
        auto* slider = Control<QSlider>(Effects(), s.id);
        EXPECT_EQ(slider->minimum(), s.minimum) << s.id;
        EXPECT_EQ(slider->maximum(), s.maximum) << s.id;
    }
    for (int spin : {1051, 1036, 1039}) {
        EXPECT_EQ(Control<CNumSpinCtrl>(Effects(), spin)->Minimum(), 0.0) << spin;
        EXPECT_EQ(Control<CNumSpinCtrl>(Effects(), spin)->Maximum(), 100.0) << spin;
    }
    CDrawText* text = AddText({-100, 50, 100, -50}, "Edge");
    SelectOnly({text});
    for (int id : {1049, 1118, 1082}) {
        // 101 is above the limit of 100 and brings up a message without an undo step; 100 is then
        // applied. Three fields therefore give three messages and three steps.
        Control<QLineEdit>(Effects(), id)->setText("101");
        Control<QLineEdit>(Effects(), id)->setText("100");
    }
    EXPECT_EQ(Messages().size(), 3u);
    EXPECT_EQ(text->edgeSize, 100);
    EXPECT_EQ(text->edgeTransparency, 100);
    EXPECT_EQ(text->shadowTransparency, 100);
    EXPECT_EQ(UndoSize(), 3);
}

TEST_F(FontEffectsTest, WithNothingSelectedEffectsChangeOnlyTheDefaults) {
    CDrawText* text = AddText({-100, 50, 100, -50}, "Alone");
    view_->OnToolCommand(kShapeText);
    Control<QSlider>(Effects(), 1108)->setValue(200);
    EXPECT_EQ(TheDrawDefaults().shadowBlur, 200);
    EXPECT_EQ(text->shadowBlur, 0);
    // No object was edited, so there is nothing to undo.
    EXPECT_EQ(UndoSize(), 0);
}

}  // namespace
}  // namespace brisquel::designer::test

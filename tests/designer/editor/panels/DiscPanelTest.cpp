/*
 * Tests the panel that edits a disc label's diameters and the panel that lists a template's areas.
 * A diameter can come from a text field, a slider or the disc-type list; it goes to the document
 * in inches, and the other controls follow. Sliders count thousandths of an inch whatever unit the
 * text fields use. Only a slider or the disc type also saves the diameters to the printer's
 * profile, and a write flag keeps track of that.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "PanelFixture.h"
#include "designer/controls/CTemplateButton.h"
#include "designer/controls/CTemplateSelector.h"
#include "designer/editor/panels/CSubForm1_1.h"
#include "designer/editor/panels/CSubForm1_2.h"
#include "designer/editor/panels/PanelRules.h"

namespace brisquel::designer::test {
namespace {

class DiscPanelTest : public PanelFixture {
protected:
    // The units are set before the diameters are loaded, so the fields are filled in the right
    // unit from the start.
    void Open(CSubForm1_1& panel) {
        panel.SetView(view_.get());
        panel.SetUnits();
        panel.LoadDiameters();
    }
    QLineEdit* Edit(QWidget* panel, int id) { return Control<QLineEdit>(panel, id); }
};

TEST_F(DiscPanelTest, MillimetresTypedMoveTheSliderAndSetInches) {
    SetUnits(0);
    CSubForm1_1 panel;
    Open(panel);
    EXPECT_EQ(Control<QLabel>(&panel, 1251)->text(), "mm");
    EXPECT_EQ(Edit(&panel, 1016)->text(), "118.1");  // 4.65 in
    Edit(&panel, 1013)->setText("30");
    EXPECT_DOUBLE_EQ(doc_.GetInnerDiameter(), 30 / 25.4);
    // 30 mm is 30 / 25.4 = 1.1811 inches, which is slider position 1181.
    EXPECT_EQ(Control<QSlider>(&panel, 1010)->value(), 1181);
}

TEST_F(DiscPanelTest, ProfileIsWrittenOnlyAfterASliderOrTheDiscType) {
    CSubForm1_1 panel;
    Open(panel);
    EXPECT_FALSE(doc_.IsModified());
    EXPECT_EQ(Edit(&panel, 1013)->text(), "1.500");
    EXPECT_EQ(Edit(&panel, 1035)->text(), "4.720");
    EXPECT_FALSE(Profile("InnerDia").has_value());
    EXPECT_FALSE(panel.WriteFlag());

    Edit(&panel, 1013)->setText("1.2");
    EXPECT_DOUBLE_EQ(doc_.GetInnerDiameter(), 1.2);
    EXPECT_TRUE(doc_.IsModified());
    // Typing changes the document but not the profile as long as no slider has raised the write
    // flag.
    EXPECT_FALSE(Profile("InnerDia").has_value());

    Control<QSlider>(&panel, 1010)->setValue(1300);  // as a drag of the thumb
    EXPECT_TRUE(panel.WriteFlag());
    EXPECT_EQ(Edit(&panel, 1013)->text(), "1.300");
    EXPECT_EQ(Profile("InnerDia"), 1300u);

    panel.LoadDiameters();  // a new label: the flag goes again
    EXPECT_FALSE(panel.WriteFlag());
    Edit(&panel, 1016)->setText("4.5");
    EXPECT_FALSE(Profile("OuterDia").has_value());
    // The disc type writes all three diameters, not just those that differ: 0.9 inch is stored as
    // 900 and 4.72 as 4720. It also replaces the 4.5 typed above.
    panel.OnDiscType(1);
    EXPECT_EQ(Profile("InnerDia"), 900u);
    EXPECT_EQ(Profile("OuterDia"), 4720u);
    EXPECT_EQ(Profile("BusDia"), 4720u);
    EXPECT_EQ(Control<QComboBox>(&panel, 1056)->currentIndex(), 1);
}

TEST_F(DiscPanelTest, CustomChangesNothingAndUnmatchedValuesSelectTheObjectCount) {
    CSubForm1_1 panel;
    Open(panel);
    auto* types = Control<QComboBox>(&panel, 1056);
    ASSERT_EQ(types->count(), 8);
    EXPECT_EQ(types->itemText(7), "Custom");
    EXPECT_EQ(types->currentIndex(), 0);  // 1.5 / 4.65 / 4.72 is "Standard CD/DVD"
    panel.OnDiscType(7);
    panel.OnDiscType(3);  // past the template's three objects
    EXPECT_FALSE(panel.WriteFlag());
    EXPECT_DOUBLE_EQ(doc_.GetOuterDiameter(), 4.65);
    EXPECT_FALSE(doc_.IsModified());

    Edit(&panel, 1016)->setText("4.654");  // rounds to 4.65: still the standard disc
    EXPECT_EQ(types->currentIndex(), 0);
    // 4.6 fits none of the template's three objects, so the list goes to index 3, the number of
    // objects, and not to "Custom" at index 7.
    Edit(&panel, 1016)->setText("4.6");
    EXPECT_EQ(types->currentIndex(), 3);
}

TEST_F(DiscPanelTest, SheetTemplateIsNeverMatched) {
    doc_.SetTemplateIndex(1);
    CSubForm1_1 panel;
    Open(panel);
    auto* types = Control<QComboBox>(&panel, 1056);
    // Entry 5 serves as a marker. The values typed next are those of disc type 1 in the printer
    // template, so any matching would move the selection away from it.
    types->setCurrentIndex(5);
    Edit(&panel, 1013)->setText("0.9");
    Edit(&panel, 1016)->setText("4.72");
    EXPECT_EQ(types->currentIndex(), 5);
}

TEST_F(DiscPanelTest, UnitsOtherThanZeroOrOneAreInches) {
    SetUnits(2);
    CSubForm1_1 panel;
    Open(panel);
    EXPECT_EQ(Control<QLabel>(&panel, 1252)->text(), "inches");
    Edit(&panel, 1016)->setText("4.5");
    EXPECT_DOUBLE_EQ(doc_.GetOuterDiameter(), 4.5);
    EXPECT_EQ(Control<QSlider>(&panel, 1015)->value(), 4500);
}

TEST_F(DiscPanelTest, SliderStepsKeepTheirMargin) {
    const struct {
        // A step is taken only if the margin still fits before the limit, though the step itself
        // may be smaller. 1990 + 10 = 2000 fits, so it moves to 1991; 1991 + 10 = 2001 does not,
        // so it stays. Downwards 510 - 10 = 500 fits and 509 - 10 = 499 does not.
        int position, delta, margin, expected;
    } cases[] = {
        {1990, 1, 10, 1991},   {1991, 1, 10, 1991},   {510, -1, 10, 509},   {509, -1, 10, 509},
        {1900, 10, 100, 1910}, {1901, 10, 100, 1901}, {600, -10, 100, 590}, {599, -10, 100, 599},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliderStep(c.position, 500, 2000, c.delta, c.margin), c.expected)
            << c.position << " " << c.delta;

    CSubForm1_1 panel;
    Open(panel);
    auto* hole = Control<QSlider>(&panel, 1010);
    // 1995 is inside the upper margin, so the step up is refused while the page step of 10 down is
    // taken.
    hole->setValue(1995);
    hole->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(hole->value(), 1995);
    hole->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(hole->value(), 1985);
    // Jumping to an end is not a step and keeps no margin, so the slider can still reach 500.
    hole->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(hole->value(), 500);
    EXPECT_EQ(Edit(&panel, 1013)->text(), "0.500");
}

TEST_F(DiscPanelTest, SelectTemplateChoosesThePanelAgain) {
    CSubForm1_1 panel;
    Open(panel);
    int chosen = 0;
    panel.onTemplateChosen = [&] { ++chosen; };
    // Replaces running the dialog: the test picks a template in the selector and reports
    // acceptance by returning true.
    panel.runSelector = [](CTemplateSelector& selector) {
        selector.SelectTemplate(1);
        selector.accept();
        return true;
    };
    panel.OnSelectTemplate();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(doc_.GetTemplateIndex(), 1);
    EXPECT_TRUE(FindControl(&panel, 1057)->toolTip().isEmpty());  // not the line panel's tip
    // False means the selector was cancelled, so the callback must not run again.
    panel.runSelector = [](CTemplateSelector&) { return false; };
    panel.OnSelectTemplate();
    EXPECT_EQ(chosen, 1);
}

TEST_F(DiscPanelTest, AreaListHasOneEntryPerRun) {
    CTemplateFile& sheet = templates_[1];
    auto extra = brisquel::test::Disc("Second disc", 1, 6, 2, 1, 0.5, 1);
    auto third = sheet.objects[1];
    third.name = "Back";
    // The list starts a new entry wherever the area number changes from one object to the next, so
    // two area numbers that alternate give four entries.
    sheet.objects = {sheet.objects[0], sheet.objects[1], extra, third};  // areas 1, 2, 1, 2
    doc_.SetTemplateIndex(1);
    // Starts at another area, so the check below shows that filling the list goes back to the
    // first.
    doc_.currentArea = 2;
    CSubForm1_2 panel;
    panel.SetView(view_.get());
    panel.FillAreaList();
    auto* areas = panel.AreaList();
    ASSERT_EQ(areas->count(), 4);
    EXPECT_EQ(areas->itemText(0), "Disc");
    EXPECT_EQ(areas->itemText(1), "Spine");
    EXPECT_EQ(areas->itemText(2), "Second disc");
    EXPECT_EQ(areas->itemText(3), "Back");
    EXPECT_EQ(areas->currentIndex(), 0);
    EXPECT_EQ(doc_.currentArea, 0);
    EXPECT_EQ(panel.TemplateButton()->TemplateIndex(), 1);
    panel.OnArea(1);
    EXPECT_EQ(doc_.currentArea, 1);
    panel.OnArea(3);  // no fourth area in a label
    EXPECT_EQ(doc_.currentArea, 1);
}

}  // namespace
}  // namespace brisquel::designer::test

/*
 * Drives the line panel the way a user does and checks what reaches the selected objects, the undo
 * record and the drawing defaults. A test adds objects, sets their fields directly, then selects
 * them so that the panel loads those values. It next changes a control found by its number and,
 * for lists and pickers, emits the signal a real choice would send. Results are read back through
 * the same object pointers, also after an undo, so undo has to restore values inside the existing
 * objects.
 */
#include "designer/editor/properties/CLineProperty.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

#include "designer/controls/CColourPicker.h"
#include "designer/controls/CIndexPicker.h"
#include "designer/document/DrawPoly.h"
#include "tests/designer/editor/properties/PanelFixture.h"

namespace brisquel::designer::test {
namespace {

// Adds short ways to reach the line panel's controls. A wrong id or widget type records a failure
// in Control and still returns null, so the next use of that pointer crashes.
class LinePropertyTest : public PanelFixture {
protected:
    CLineProperty* Panel() { return panels_->LinePanel(); }
    template <class W>
    W* Get(int id) {
        return Control<W>(Panel(), id);
    }
    QLineEdit* Edit(int id) { return Get<QLineEdit>(id); }
};

TEST_F(LinePropertyTest, EachChangeWithObjectsSelectedIsOneUndoStep) {
    CDrawRect* a = AddRect({-300, 200, -100, 0});
    CDrawRect* b = AddRect({100, 200, 300, 0});
    SelectOnly({a, b});
    // A copy by value, because a itself changes with the steps below.
    const CDrawRect before = *a;

    // Setting the text is enough to apply it. Two objects change, yet the change counts as one
    // step.
    Edit(1068)->setText("5");
    EXPECT_EQ(UndoSize(), 1);
    EXPECT_EQ(a->lineWidth, 5);
    EXPECT_EQ(b->lineWidth, 5);

    // The slider also writes its value into edit 1076. That echo must not be applied as a second
    // change, or the undo size would be 3 here.
    Get<QSlider>(1237)->setValue(40);
    EXPECT_EQ(UndoSize(), 2);
    EXPECT_EQ(Edit(1076)->text(), "40");
    EXPECT_EQ(a->fillTransparency, 40);

    CColourPicker* fill = Panel()->FillPicker();
    fill->SetColour(RgbRef(0, 0, 255));
    fill->fill.fillKind = 0;
    emit fill->notify(UWM_COLOUR_SELCHANGE, RgbRef(0, 0, 255), 1001);  // hovering applies nothing
    EXPECT_EQ(UndoSize(), 2);
    // This signal is what commits the colour. RgbRef(0, 0, 255) becomes 0xFF0000FF on the object:
    // full alpha, no red, no green, full blue.
    emit fill->notify(UWM_COLOUR_SELENDOK, RgbRef(0, 0, 255), 1001);
    EXPECT_EQ(UndoSize(), 3);
    EXPECT_EQ(b->fillColour, 0xFF0000FFu);

    auto* dash = Get<CLinePicker>(1057);
    dash->SetSelection(3);
    emit dash->notify(UWM_LINE_SELENDOK, 3, 1057);
    EXPECT_EQ(UndoSize(), 4);
    EXPECT_EQ(a->dashStyle, 3u);

    // Four undos for the four steps of width, transparency, fill colour and dash style.
    for (int i = 0; i < 4; ++i) view_->OnUndo();
    EXPECT_EQ(a->lineWidth, before.lineWidth);
    EXPECT_EQ(a->fillTransparency, before.fillTransparency);
    EXPECT_EQ(a->fillColour, before.fillColour);
    EXPECT_EQ(a->dashStyle, before.dashStyle);
}

TEST_F(LinePropertyTest, ArrowLineEnablesArrowsAndDisablesFillAndShapeList) {
    CDrawRect* arrow = AddRect({0, 100, 200, 0}, CDrawRect::lineWithArrows);
    CDrawRect* rect = AddRect({0, 100, 200, 0});
    SelectOnly({arrow});
    // The style and size controls of the two arrow heads, which apply to a line with arrows.
    for (int id : {1038, 1063, 1040, 1066}) EXPECT_TRUE(FindControl(Panel(), id)->isEnabled()) << id;
    // Fill colour, transparency edit and slider, shape list, aspect lock and Center button are all
    // off for such a line.
    for (int id : {1001, 1076, 1237, 1086, 1227, 1152})
        EXPECT_FALSE(FindControl(Panel(), id)->isEnabled()) << id;
    // No row is chosen, so the list holds no shape that could be written to the selection by
    // mistake.
    EXPECT_EQ(Get<QComboBox>(1086)->currentIndex(), -1);

    SelectOnly({rect});
    // The same controls again with the opposite result: enabling has to be worked out afresh for
    // the object now shown, not just switched off once.
    for (int id : {1038, 1063, 1040, 1066}) EXPECT_FALSE(FindControl(Panel(), id)->isEnabled()) << id;
    for (int id : {1001, 1076, 1237, 1086, 1227, 1152})
        EXPECT_TRUE(FindControl(Panel(), id)->isEnabled()) << id;
}

TEST_F(LinePropertyTest, OpenPolygonShapesHaveNoFill) {
    auto poly = std::make_unique<CDrawPoly>(LabelRect{0, 100, 100, 0});
    // The shape is set while the test still owns the polygon; AddObject then takes ownership and
    // hands back a plain pointer.
    poly->polyShape = CDrawPoly::polyline;
    CDrawObj* open = doc_.AddObject(std::move(poly));
    SelectOnly({open});
    EXPECT_FALSE(FindControl(Panel(), 1001)->isEnabled());
    EXPECT_FALSE(FindControl(Panel(), 1086)->isEnabled());
}

TEST_F(LinePropertyTest, DashCapShowsAndWritesThroughTheCapList) {
    CDrawRect* rect = AddRect({0, 100, 200, 0});
    // Set before the selection, since the panel reads the object when it is selected. The cap
    // values 0, 2 and 3 stand in rows 0, 1 and 2, so 2 shows row 1, and choosing row 2 below
    // writes 3.
    rect->dashCap = 2;
    SelectOnly({rect});
    auto* caps = Get<QComboBox>(1081);
    EXPECT_EQ(caps->currentText(), "Round End");
    Choose(caps, 2);
    EXPECT_EQ(caps->currentText(), "Triangle End");
    EXPECT_EQ(rect->dashCap, 3u);
    EXPECT_EQ(UndoSize(), 1);
}

TEST_F(LinePropertyTest, ArrowPickersWriteLineCaps) {
    CDrawRect* arrow = AddRect({0, 100, 200, 0}, CDrawRect::lineWithArrows);
    // Cap 18 is picker index 5. The choices below go the other way: index 3 writes 242 and index 0
    // writes 16.
    arrow->leftArrow = 18;
    SelectOnly({arrow});
    auto* begin = Get<CArrowPicker>(1038);
    EXPECT_EQ(begin->GetSelection(), 5);
    begin->SetSelection(3);
    emit begin->notify(UWM_ARROW_SELENDOK, 3, 1038);
    EXPECT_EQ(arrow->leftArrow, 242u);
    auto* end = Get<CArrowPicker>(1040);
    end->SetSelection(0);
    emit end->notify(UWM_ARROW_SELENDOK, 0, 1040);
    EXPECT_EQ(arrow->rightArrow, 16u);
    Edit(1066)->setText("9");
    EXPECT_EQ(arrow->rightArrowSize, 9);
    // Start style, end style and end size are one step each.
    EXPECT_EQ(UndoSize(), 3);
}

TEST_F(LinePropertyTest, ToolsOfRoundShapesCheckLockAspectRatio) {
    const struct {
        int tool;
        int shown;
        bool locked;
    } cases[] = {{kShapeRectangle, 0, false},
                 {kShapeRoundRectangle, 1, false},
                 {kShapeEllipse, 2, true},
                 {kShapeArc, 3, true},
                 {kShapeHalo, 4, true}};
    for (const auto& c : cases) {
        // Nothing is selected, so the panel shows the settings of the tool about to draw. The
        // shape row and the lock box must both follow the tool.
        view_->OnToolCommand(c.tool);
        EXPECT_EQ(Get<QComboBox>(1086)->currentIndex(), c.shown) << c.tool;
        EXPECT_EQ(Get<QCheckBox>(1227)->isChecked(), c.locked) << c.tool;
    }
    // The arrow tool gives the same enabling as a selected line with arrows, though there is no
    // object to load from.
    view_->OnToolCommand(kShapeArrow);
    EXPECT_FALSE(Get<QComboBox>(1086)->isEnabled());
    EXPECT_TRUE(FindControl(Panel(), 1038)->isEnabled());
    EXPECT_FALSE(FindControl(Panel(), 1001)->isEnabled());
}

TEST_F(LinePropertyTest, CenterCentresEachObjectOnTheOriginKeepingItsSize) {
    // The sides are given as left, top, right, bottom, with top above bottom. The width is 201, an
    // odd number, and half of it is cut to 100, so the centred rectangle runs from -100 to 100 and
    // is 200 wide.
    CDrawRect* a = AddRect({100, 300, 301, 100});
    CDrawRect* b = AddRect({-500, -100, -400, -160});
    SelectOnly({a, b});
    const LabelRect aBefore = a->position, bBefore = b->position;
    const std::uint8_t widthBefore = a->lineWidth;
    // Changed after the selection, so the panel still holds the earlier width. If Center wrote the
    // panel's whole set of attributes, this 7 would be lost.
    b->lineWidth = 7;
    Get<QPushButton>(1152)->click();
    EXPECT_EQ(a->position, (LabelRect{-100, 100, 100, -100}));
    EXPECT_EQ(b->position, (LabelRect{-50, 30, 50, -30}));
    // The rectangle is 100 wide and 60 high, and the stored ratio is width divided by height.
    EXPECT_DOUBLE_EQ(b->aspectRatio, 100.0 / 60.0);
    // Only the position changed: the attributes of each object stay its own.
    EXPECT_EQ(a->lineWidth, widthBefore);
    EXPECT_EQ(b->lineWidth, 7);
    EXPECT_EQ(UndoSize(), 1);
    view_->OnUndo();
    EXPECT_EQ(a->position, aBefore);
    EXPECT_EQ(b->position, bBefore);
}

TEST_F(LinePropertyTest, TextObjectsAreClonedIntoTheStepButLeftAlone) {
    CDrawRect* rect = AddRect({0, 100, 200, 0});
    CDrawText* text = AddText({0, 300, 200, 200}, "Hello");
    // The text is selected last, and the line panel's changes must still reach the rectangle.
    SelectOnly({rect, text});
    const std::uint8_t textWidth = text->lineWidth;
    const ArgbColour textFill = text->fillColour;
    Edit(1068)->setText("9");
    CColourPicker* fill = Panel()->FillPicker();
    fill->SetColour(RgbRef(255, 0, 0));
    emit fill->notify(UWM_COLOUR_SELENDOK, RgbRef(255, 0, 0), 1001);
    EXPECT_EQ(rect->lineWidth, 9);
    EXPECT_EQ(text->lineWidth, textWidth);
    EXPECT_EQ(text->fillColour, textFill);
    EXPECT_EQ(text->text, "Hello");
    // The width and the fill are one step each, even with a text among the selected objects that
    // they do not alter.
    EXPECT_EQ(UndoSize(), 2);
}

TEST_F(LinePropertyTest, AChangeEditsOnlyItsPropertyAcrossAMixedSelection) {
    CDrawRect* arrow = AddRect({0, 100, 200, 0}, CDrawRect::lineWithArrows);
    CDrawRect* rect = AddRect({0, 100, 200, 0}, CDrawRect::ellipse);
    // The two objects get different values on purpose. If a dash change copied everything the
    // panel shows, the arrow would take the ellipse's width 2, its green fill and its left arrow
    // 18.
    arrow->lineWidth = 6;
    arrow->leftArrow = 20;
    rect->lineWidth = 2;
    rect->fillColour = 0xFF00FF00;
    rect->leftArrow = 18;
    SelectOnly({arrow, rect});  // the panel shows the rectangle, selected last
    auto* dash = Get<CLinePicker>(1057);
    dash->SetSelection(2);
    emit dash->notify(UWM_LINE_SELENDOK, 2, 1057);
    EXPECT_EQ(arrow->dashStyle, 2u);
    EXPECT_EQ(rect->dashStyle, 2u);
    EXPECT_EQ(arrow->lineWidth, 6);
    EXPECT_EQ(arrow->leftArrow, 20u);
    EXPECT_EQ(arrow->fillColour, kOpaqueWhite);
    EXPECT_EQ(rect->ShapeNumber(), CDrawRect::ellipse);

    // With no shape chosen in the list (the panel last showed a line) the shapes stay.
    Panel()->LoadFromObject(*arrow);
    Panel()->Apply(CLineProperty::Change::Shape);
    EXPECT_EQ(rect->shape, CDrawRect::ellipse);
    EXPECT_EQ(arrow->shape, CDrawRect::lineWithArrows);
}

TEST_F(LinePropertyTest, ShapeListAndLockWriteTheShapeWord) {
    CDrawRect* rect = AddRect({0, 100, 200, 0});
    SelectOnly({rect});
    // Row 2 of the list is the ellipse.
    Choose(Get<QComboBox>(1086), 2);
    EXPECT_EQ(rect->shape, CDrawRect::ellipse);
    Get<QCheckBox>(1227)->click();
    // The lock is a flag kept in the same word as the shape, so setting it must leave the shape
    // bits as they are, and code comparing the whole word has to allow for it.
    EXPECT_EQ(rect->shape, CDrawRect::ellipse | CDrawRect::kAspectLock);
    EXPECT_EQ(UndoSize(), 2);
}

TEST_F(LinePropertyTest, WithNothingSelectedAChangeAltersOnlyTheDefaults) {
    CDrawRect* rect = AddRect({0, 100, 200, 0});
    view_->OnToolCommand(kShapeRectangle);
    // With no selection the change goes to the defaults used for new objects. The rectangle
    // already in the label keeps its width, and no undo step is recorded because the document did
    // not change.
    Edit(1068)->setText("7");
    Choose(Get<QComboBox>(1081), 1);
    EXPECT_EQ(TheDrawDefaults().lineWidth, 7);
    EXPECT_EQ(TheDrawDefaults().dashCap, 2u);
    EXPECT_EQ(rect->lineWidth, 1);
    EXPECT_EQ(UndoSize(), 0);
}

TEST_F(LinePropertyTest, ShowingAnObjectMakesItsPropertiesTheDefaults) {
    CDrawRect* rect = AddRect({0, 100, 200, 0});
    rect->lineWidth = 12;
    // Flags of 1 leave the bit tested below, 2, at zero. The picker must show the cleared state,
    // and the defaults must take that state over together with the width.
    rect->flags = 1;  // no fill
    SelectOnly({rect});
    EXPECT_EQ(Panel()->FillPicker()->fill.cleared, 1);
    EXPECT_EQ(TheDrawDefaults().lineWidth, 12);
    EXPECT_EQ(TheDrawDefaults().flags & 2, 0);
}

TEST_F(LinePropertyTest, ADefaultPictureFillIsDroppedWhenAToolIsChosen) {
    TheDrawDefaults().picturePath = "photo.png";
    TheDrawDefaults().fillKind = 2;
    // A width that has nothing to do with the picture. It goes back to 1 as well, so choosing a
    // tool here renews more than the fill, and the edit has to show the renewed value.
    TheDrawDefaults().lineWidth = 9;
    view_->OnToolCommand(kShapeEllipse);
    EXPECT_EQ(TheDrawDefaults().picturePath, "");
    EXPECT_EQ(TheDrawDefaults().fillKind, 0u);
    EXPECT_EQ(TheDrawDefaults().lineWidth, 1);
    EXPECT_EQ(Edit(1068)->text(), "1");
}

TEST_F(LinePropertyTest, DefaultsButtonGivesTheSelectionTheInitialAttributes) {
    CDrawRect* rect = AddRect({0, 100, 200, 0}, CDrawRect::roundRectangle);
    rect->lineWidth = 20;
    rect->fillTransparency = 50;
    SelectOnly({rect});
    // The button resets width 20 to 1 and transparency 50 to 0 in a single step but keeps the
    // object's shape, so a round rectangle stays one and row 1 stays chosen.
    Get<QPushButton>(1079)->click();
    EXPECT_EQ(rect->lineWidth, 1);
    EXPECT_EQ(rect->fillTransparency, 0);
    EXPECT_EQ(rect->ShapeNumber(), CDrawRect::roundRectangle);
    EXPECT_EQ(Get<QComboBox>(1086)->currentIndex(), 1);
    EXPECT_EQ(UndoSize(), 1);
}

TEST_F(LinePropertyTest, EditsRefuseTextOutsideTheirRange) {
    CDrawRect* rect = AddRect({0, 100, 200, 0});
    SelectOnly({rect});
    // Four edits with two bad texts each give eight messages: the range message for 101, then the
    // number message for abc. Neither text may reach the object, so no undo step appears.
    for (int id : {1076, 1068, 1063, 1066}) {
        Edit(id)->setText("101");
        Edit(id)->setText("abc");
    }
    EXPECT_EQ(UndoSize(), 0);
    const auto messages = Messages();
    // Stops the test when the count is wrong, because the next lines index into the list.
    ASSERT_EQ(messages.size(), 8u);
    EXPECT_EQ(messages[0], "Please enter an integer between 0 and 100.");
    EXPECT_EQ(messages[1], "Please enter an integer.");
    // Both ends of the range are accepted: 100 here and 0 for the width below.
    Edit(1076)->setText("100");
    EXPECT_EQ(rect->fillTransparency, 100);
    Edit(1068)->setText("0");
    EXPECT_EQ(rect->lineWidth, 0);
}

TEST_F(LinePropertyTest, ControlsHaveTheirRangesAndTips) {
    for (int spin : {1025, 1257, 1256, 1034}) {
        auto* s = Get<CNumSpinCtrl>(spin);
        EXPECT_EQ(s->Minimum(), 0.0) << spin;
        EXPECT_EQ(s->Maximum(), 100.0) << spin;
    }
    EXPECT_EQ(Get<QSlider>(1237)->minimum(), 0);
    EXPECT_EQ(Get<QSlider>(1237)->maximum(), 100);
    EXPECT_EQ(Panel()->BorderPicker()->effectsText, "Gradient");
    // The border picker and the fill picker are given different sets of effect pages, so the two
    // values must not be shared.
    EXPECT_EQ(Panel()->BorderPicker()->effectPages, 1);
    EXPECT_EQ(Panel()->FillPicker()->effectPages, 7);
    const std::pair<int, const char*> tips[] = {{1086, "Shape"},
                                                {1001, "Fill Color/Picture/Pattern/Gradient"},
                                                {1076, "Transparency"},
                                                {1006, "Outline Color/Gradient"},
                                                {1068, "Outline Thinkness"},
                                                {1057, "Line Style"},
                                                {1081, "Dash Endcap Style"},
                                                {1038, "Start Arrow Head Style"},
                                                {1063, "Start Arrow Head Size"},
                                                {1040, "End Arrow Head Style"},
                                                {1066, "End Arrow Head Size"}};
    // Tips are compared as exact text, so rewording one in the panel means changing it here too.
    for (const auto& [id, tip] : tips) EXPECT_EQ(FindControl(Panel(), id)->toolTip(), tip) << id;
}

}  // namespace
}  // namespace brisquel::designer::test

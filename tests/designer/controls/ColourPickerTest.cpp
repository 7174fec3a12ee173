/*
 * Checks the colour button together with its popup and the effects dialog behind it. A test opens
 * the popup, sends it mouse or key events, lets it close, and compares the notifications the
 * button sent with the state it kept. The order of notifications is part of the contract:
 * drop-down, highlight changes, close-up, then the final accept or cancel. Choosers and dialogs
 * are replaced by callbacks, so no test waits for a user.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <vector>

#include "PointerEvents.h"
#include "designer/controls/CColourPicker.h"
#include "designer/controls/CColourPopupWnd.h"
#include "designer/controls/CEffectDlg.h"
#include "designer/controls/ControlId.h"
#include "tests/support/QtApp.h"

namespace brisquel::designer {
namespace {

using test::MoveTo;
using test::PressKey;
using test::ReleaseAt;

// One notification as the button sent it; the defaulted comparison lets whole logs be compared at
// once.
struct Note {
    int code;
    quint32 colour;
    int id;
    bool operator==(const Note&) const = default;
};

// Lets a failed comparison print readable notes. The code is shown as its distance from kWmUser,
// and the stream goes back to decimal so the id is not printed in hex.
std::ostream& operator<<(std::ostream& out, const Note& n) {
    return out << "{" << n.code - kWmUser << ", 0x" << std::hex << n.colour << std::dec << ", " << n.id
               << "}";
}

class ColourPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        dialog.resize(300, 200);
        picker = new CColourPicker(&dialog);
        SetControlId(picker, 1099);
        picker->setGeometry(10, 10, 80, 24);
        picker->SetColour(kRed);
        dialog.show();
        // Connected after the first SetColour, so nothing from the setup can get into the log.
        QObject::connect(picker, &CColourPicker::notify, [this](int code, quint32 colour, int id) {
            log.push_back({code, colour, id});
        });
    }

    // The popup belongs to one drop-down only: fetch it again after each opening and do not use it
    // once Settle has run.
    CColourPopupWnd* Open() {
        picker->DropDown();
        return picker->Popup();
    }
    static QPoint Centre(const QRect& r) { return r.center(); }
    // processEvents leaves deferred deletions waiting, so they are sent explicitly. Without this a
    // closed popup could still exist when the test looks for it.
    void Settle() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static constexpr ColorRef kRed = RgbRef(255, 0, 0);
    static constexpr ColorRef kBlack = RgbRef(0, 0, 0);
    static constexpr ColorRef kBlue = RgbRef(0, 0, 255);
    QDialog dialog;
    CColourPicker* picker = nullptr;
    std::vector<Note> log;
};

TEST_F(ColourPickerTest, DefaultsOfTheButton) {
    CColourPicker fresh;
    EXPECT_EQ(fresh.mode, 2);
    EXPECT_EQ(fresh.showPicture, 1);
    EXPECT_EQ(fresh.customText, "More Colors...");
    EXPECT_EQ(fresh.effectsText, "Picture/Gradient/Pattern");
    EXPECT_EQ(fresh.clearText, "Clear");
    EXPECT_TRUE(fresh.defaultText.isEmpty());
    EXPECT_EQ(fresh.effectPages, 0);
    EXPECT_EQ(fresh.fill.hatch, -1);
    EXPECT_EQ(fresh.fill.fillColour, 0xFF000000u);
    // An empty effects text is kept as given; the default caption does not come back.
    fresh.SetEffectsText(QString());
    EXPECT_TRUE(fresh.effectsText.isEmpty());
}

TEST_F(ColourPickerTest, SetColourPicksCaptionThenStoresByMode) {
    // The channels add up to 384, which still gets a white caption. One more in red makes 385 and
    // turns it black.
    picker->SetColour(RgbRef(128, 128, 128));
    EXPECT_EQ(picker->captionColour, RgbRef(255, 255, 255));
    EXPECT_EQ(picker->GetColour(), RgbRef(128, 128, 128));
    picker->SetColour(RgbRef(129, 128, 128));
    EXPECT_EQ(picker->captionColour, 0u);
    picker->mode = 1;
    picker->SetColour(RgbRef(1, 2, 3));
    EXPECT_EQ(picker->captionColour, RgbRef(1, 2, 3));  // text mode overrides the readable choice
    EXPECT_EQ(picker->GetColour(), RgbRef(1, 2, 3));
    // In mode 1 the new colour went to the caption, so the face keeps the colour from before the
    // switch.
    EXPECT_EQ(picker->faceColour, RgbRef(129, 128, 128));

    ColorRef value = 0;
    // With true the control's colour is read into the value, with false the value is written to
    // the control.
    DDX_PickerColour(&dialog, true, 1099, value);
    EXPECT_EQ(value, RgbRef(1, 2, 3));
    value = RgbRef(9, 9, 9);
    DDX_PickerColour(&dialog, false, 1099, value);
    EXPECT_EQ(picker->GetColour(), RgbRef(9, 9, 9));
}

TEST_F(ColourPickerTest, HoverThenEnterConfirmsTheLastCell) {
    // Starts with a fill that is not plain, so that the reset at the end can be seen.
    picker->fill.fillKind = 1;
    picker->fill.hatch = 4;
    CColourPopupWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(picker->popupOpen, 1);
    // Red, the button's present colour, is cell 16 of the table.
    EXPECT_EQ(popup->Marked(), 16);
    EXPECT_EQ(popup->ToolTipAt(Centre(popup->Layout().CellRect(35))), "Pale green ");
    MoveTo(popup, Centre(popup->Layout().CellRect(0)));
    MoveTo(popup, Centre(popup->Layout().CellRect(0)) + QPoint(1, 1));  // same cell: nothing new
    MoveTo(popup, Centre(popup->Layout().CellRect(13)));
    EXPECT_EQ(picker->GetColour(), kRed);  // no track selection: the button waits
    PressKey(popup, Qt::Key_Return);
    Settle();
    // Three moves give only two highlight notes, because the second stayed in cell 0. Close-up
    // comes before the accept, and both carry the confirmed colour.
    const std::vector<Note> expected{{UWM_COLOUR_DROPDOWN, kRed, 1099},
                                     {UWM_COLOUR_SELCHANGE, kBlack, 1099},
                                     {UWM_COLOUR_SELCHANGE, kBlue, 1099},
                                     {UWM_COLOUR_CLOSEUP, kBlue, 1099},
                                     {UWM_COLOUR_SELENDOK, kBlue, 1099}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(picker->GetColour(), kBlue);
    EXPECT_EQ(picker->popupOpen, 0);
    EXPECT_EQ(picker->Popup(), nullptr);
    EXPECT_EQ(picker->fill.fillKind, 0);  // a colour choice makes the fill plain
    EXPECT_EQ(picker->fill.hatch, -1);
}

TEST_F(ColourPickerTest, EscapeRestoresTheInitialColourEvenWhileTracking) {
    picker->trackSelection = 1;
    picker->fill.fillKind = 4;
    CColourPopupWnd* popup = Open();
    MoveTo(popup, Centre(popup->Layout().CellRect(13)));
    // With tracking on, the button takes the highlighted colour before anything is confirmed.
    EXPECT_EQ(picker->GetColour(), kBlue);
    PressKey(popup, Qt::Key_Down);  // 13 -> 21
    EXPECT_EQ(picker->GetColour(), kPopupColours[21].colour);
    PressKey(popup, Qt::Key_Escape);
    Settle();
    // Drop-down, two highlights, close-up and cancel. The last two carry the initial red, although
    // tracking had already changed the button twice.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3], (Note{UWM_COLOUR_CLOSEUP, kRed, 1099}));
    EXPECT_EQ(log[4], (Note{UWM_COLOUR_SELENDCANCEL, kRed, 1099}));
    EXPECT_EQ(picker->GetColour(), kRed);
    EXPECT_EQ(picker->fill.fillKind, 4);  // a cancel keeps the fill
}

TEST_F(ColourPickerTest, ReleaseInsideConfirmsOutsideCancels) {
    CColourPopupWnd* popup = Open();
    MoveTo(popup, Centre(popup->Layout().CellRect(39)));
    // Inside the window but on no entry: the last highlighted cell, 39, is what gets confirmed.
    ReleaseAt(popup, QPoint(1, 1));  // the frame, on no entry
    Settle();
    EXPECT_EQ(log.back(), (Note{UWM_COLOUR_SELENDOK, RgbRef(255, 255, 255), 1099}));

    log.clear();
    popup = Open();
    MoveTo(popup, Centre(popup->Layout().CellRect(13)));
    // Popup coordinates, so negative values lie outside it. The cancel reports white, the colour
    // accepted in the first round, and not the highlighted blue.
    ReleaseAt(popup, QPoint(-20, -20));
    Settle();
    EXPECT_EQ(log.back(), (Note{UWM_COLOUR_SELENDCANCEL, RgbRef(255, 255, 255), 1099}));
}

TEST_F(ColourPickerTest, AColourOfNoCellMarksNoCell) {
    picker->SetColour(RgbRef(1, 2, 3));
    CColourPopupWnd* popup = Open();
    EXPECT_EQ(popup->Marked(), kEntryCustom);
    // Ends the first popup as a cancel, so that the next Open starts from a closed button.
    popup->EndSelection(false);
    Settle();
    picker->SetColour(0xFF000000u);
    popup = Open();
    EXPECT_EQ(popup->Marked(), kEntryCustom);  // no default entry to mark
    popup->EndSelection(false);
    Settle();
}

TEST_F(ColourPickerTest, CustomEntryAsksForAColourFromTheInitialOne) {
    ColorRef asked = 0;
    // An empty value plays the user cancelling the chooser. The callback holds this variable by
    // reference, so the reset further down changes its next answer.
    std::optional<ColorRef> answer = RgbRef(1, 2, 3);
    picker->SetCustomColourChooser([&](ColorRef initial, QWidget*) {
        asked = initial;
        return answer;
    });
    CColourPopupWnd* popup = Open();
    MoveTo(popup, Centre(popup->Layout().CellRect(13)));
    MoveTo(popup, Centre(popup->Layout().custom) + QPoint(2, 2));
    ASSERT_EQ(popup->Highlighted(), kEntryCustom);
    // Space confirms the highlighted entry just as Return does.
    PressKey(popup, Qt::Key_Space);
    Settle();
    // The chooser starts from the colour the popup was opened with, not from the blue that was
    // highlighted on the way.
    EXPECT_EQ(asked, kRed);
    const std::vector<Note> expected{{UWM_COLOUR_DROPDOWN, kRed, 1099},
                                     {UWM_COLOUR_SELCHANGE, kBlue, 1099},
                                     {UWM_COLOUR_SELCHANGE, kRed, 1099},  // custom sends the initial colour
                                     {UWM_COLOUR_CLOSEUP, RgbRef(1, 2, 3), 1099},
                                     {UWM_COLOUR_SELENDOK, RgbRef(1, 2, 3), 1099}};
    EXPECT_EQ(log, expected);

    log.clear();
    // With no answer from the chooser the whole choice is cancelled, and the colour accepted in
    // the first round stays.
    answer.reset();
    popup = Open();
    MoveTo(popup, Centre(popup->Layout().custom) + QPoint(2, 2));
    PressKey(popup, Qt::Key_Return);
    Settle();
    EXPECT_EQ(log.back(), (Note{UWM_COLOUR_SELENDCANCEL, RgbRef(1, 2, 3), 1099}));
    EXPECT_EQ(picker->GetColour(), RgbRef(1, 2, 3));
}

TEST_F(ColourPickerTest, ClearEntryLeavesTheSwatchUnfilled) {
    picker->fill.fillKind = 2;
    picker->fill.picture = "x.png";
    CColourPopupWnd* popup = Open();
    MoveTo(popup, Centre(popup->Layout().clear) + QPoint(2, 2));
    ASSERT_EQ(popup->Highlighted(), kEntryClear);
    ASSERT_EQ(log.size(), 1u);  // Clear sends no highlight
    PressKey(popup, Qt::Key_Return);
    Settle();
    // Clear counts as an accepted choice and reports white; what tells it from picking the white
    // cell is the cleared flag.
    EXPECT_EQ(log.back(), (Note{UWM_COLOUR_SELENDOK, RgbRef(255, 255, 255), 1099}));
    EXPECT_EQ(picker->fill.cleared, 1);
    EXPECT_EQ(picker->fill.fillKind, 0);
    // Opaque white in both fill colours, and the kind and picture set above are gone.
    EXPECT_EQ(picker->fill.fillColour, 0xFFFFFFFFu);
    EXPECT_EQ(picker->fill.fillColour2, 0xFFFFFFFFu);
    EXPECT_TRUE(picker->fill.picture.isEmpty());
}

TEST_F(ColourPickerTest, EffectsEntryOnlyWithPagesAndReportsTheLastHighlightedColour) {
    CColourPopupWnd* popup = Open();
    EXPECT_FALSE(popup->Layout().entries.effects);  // effect pages 0
    popup->EndSelection(false);
    Settle();

    picker->effectPages = 7;
    // Kind 3 with the centre swapped is style 5 in the dialog, and a second colour of black makes
    // it a one-colour gradient; both are checked on the values seen.
    picker->fill.fillKind = 3;
    picker->fill.centreSwap = 1;
    picker->fill.fillColour2 = 0xFF000000u;
    EffectValues seen;
    // Stands in for running the dialog: it copies what the dialog was given, edits the values as a
    // user would, and returns true for OK.
    picker->SetEffectsRunner([&](CEffectDlg& dlg) {
        seen = dlg.values;
        dlg.values.fillKind = 4;
        dlg.values.style = 2;
        dlg.values.gradientDirection = 2;
        dlg.values.fillColour = 0x80102030u;
        return true;
    });
    log.clear();
    popup = Open();
    ASSERT_TRUE(popup->Layout().entries.effects);
    // The entry's text has a character's room on either side.
    const QFontMetrics metrics(popup->font());
    EXPECT_GE(popup->Layout().effects.width(),
              metrics.horizontalAdvance("Picture/Gradient/Pattern") + 2 * metrics.averageCharWidth());
    MoveTo(popup, Centre(popup->Layout().CellRect(13)));
    // Moving on to the effects entry sends no highlight, so blue from cell 13 remains the last
    // colour reported.
    MoveTo(popup, Centre(popup->Layout().effects) + QPoint(2, 2));
    ASSERT_EQ(popup->Highlighted(), kEntryEffects);
    PressKey(popup, Qt::Key_Return);
    Settle();
    EXPECT_EQ(seen.pages, 7);
    EXPECT_EQ(seen.style, 5);
    EXPECT_EQ(seen.colours, 1);
    const std::vector<Note> expected{{UWM_COLOUR_DROPDOWN, kRed, 1099},
                                     {UWM_COLOUR_SELCHANGE, kBlue, 1099},
                                     {UWM_COLOUR_CLOSEUP, kBlue, 1099},
                                     {UWM_COLOUR_SELENDOK, kBlue, 1099}};
    EXPECT_EQ(log, expected);
    // The button's face takes the highlighted blue, while the fill colour comes from the dialog;
    // the two are stored apart.
    EXPECT_EQ(picker->faceColour, kBlue);
    EXPECT_EQ(picker->fill.fillKind, 4);
    EXPECT_EQ(picker->fill.gradientDirection, 2);
    // Style 2 is not the swapped style 5, so the flag set before is cleared.
    EXPECT_EQ(picker->fill.centreSwap, 0);
    EXPECT_EQ(picker->fill.fillColour, 0x80102030u);

    // A cancelled dialog cancels the whole choice.
    picker->SetEffectsRunner([](CEffectDlg&) { return false; });
    log.clear();
    popup = Open();
    MoveTo(popup, Centre(popup->Layout().effects) + QPoint(2, 2));
    PressKey(popup, Qt::Key_Return);
    Settle();
    // Blue is now the initial colour, since the round before accepted it.
    EXPECT_EQ(log.back(), (Note{UWM_COLOUR_SELENDCANCEL, kBlue, 1099}));
    EXPECT_EQ(picker->fill.fillKind, 4);
}

TEST_F(ColourPickerTest, ClosingThePopupCancels) {
    CColourPopupWnd* popup = Open();
    MoveTo(popup, Centre(popup->Layout().CellRect(13)));
    popup->close();  // what a click outside or a deactivation does
    Settle();
    // Cell 13 was highlighted, but closing the window falls back to the initial red.
    EXPECT_EQ(log.back(), (Note{UWM_COLOUR_SELENDCANCEL, kRed, 1099}));
    EXPECT_EQ(picker->Popup(), nullptr);
}

}  // namespace
}  // namespace brisquel::designer

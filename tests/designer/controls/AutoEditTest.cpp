/*
 * Checks the edit field that filters keys, moves the focus on by itself and validates its text
 * when it is left. The fixture shows a real dialog, because these rules depend on focus passing
 * between the field, its neighbour and Cancel. A failed check brings the focus back through a
 * queued event, so tests must let events run before they look at focus or hint.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "tests/support/QtApp.h"
#include "designer/controls/CAutoEdit.h"
#include "designer/controls/CInfoWnd.h"
#include "designer/controls/CIntValidate.h"
#include "designer/controls/CRealValidate.h"
#include "designer/controls/ControlId.h"

namespace brisquel::designer {
namespace {

TEST(InfoWnd, SitsJustAboveTheControl) {
    // Text rectangle (100, 180, 80 x 18) ends 2 pixels above the control's top at 200; the window
    // reaches 3 further left and 1 higher.
    EXPECT_EQ(CInfoWnd::HintGeometry(QRect(100, 200, 50, 20), QSize(80, 18)), QRect(97, 179, 83, 18));
}

// Counts beeps instead of sounding them, so a refused key can be checked.
class CountingEdit : public CAutoEdit {
public:
    using CAutoEdit::CAutoEdit;
    int beeps = 0;

protected:
    void Beep() override { ++beeps; }
};

class AutoEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        dialog.setGeometry(100, 100, 300, 200);
        edit.setGeometry(20, 80, 80, 24);
        next.setGeometry(120, 80, 80, 24);
        cancel.setGeometry(200, 150, 80, 24);
        // The field recognises Cancel by this id, not by its caption or its type.
        SetControlId(&cancel, CAutoEdit::kCancelId);
        QObject::connect(&cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        dialog.show();
        dialog.activateWindow();
        // A widget has keyboard focus only in the active window, so the focus checks would fail
        // without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        edit.setFocus();
        ASSERT_TRUE(edit.hasFocus());
    }

    // Leaves the field with Tab and lets the queued focus return run.
    void TabAway() {
        QTest::keyClick(&edit, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    bool HintShown() const { return edit.InfoWnd()->isVisible(); }

    // The dialog is declared first and so destroyed last: its child members are gone by then and
    // it does not try to delete them. Tab follows the order of creation, from edit to next to
    // cancel.
    QDialog dialog;
    CountingEdit edit{&dialog};
    QLineEdit next{&dialog};
    QPushButton cancel{"Cancel", &dialog};
    CRealValidate real;
};

TEST_F(AutoEditTest, RefusedLettersBeepButBackspaceStillDeletes) {
    edit.SetValidChars(QStringLiteral("-0123456789"));
    QTest::keyClicks(&edit, "12");
    QTest::keyClick(&edit, 'a');
    EXPECT_EQ(edit.text(), "12");
    EXPECT_EQ(edit.beeps, 1);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "1");
    // Still 1: Backspace is not in the valid characters, yet it is not treated as a refused
    // letter.
    EXPECT_EQ(edit.beeps, 1);
}

TEST_F(AutoEditTest, ABlankMovesOnAndIsNotInserted) {
    QTest::keyClicks(&edit, "7");
    QTest::keyClick(&edit, ' ');
    EXPECT_EQ(edit.text(), "7");
    EXPECT_TRUE(next.hasFocus());
}

TEST_F(AutoEditTest, TheCharacterThatReachesTheLimitMovesOn) {
    edit.SetTextLimit(4);
    // The limit is also set as the line edit's own maximum length.
    EXPECT_EQ(edit.maxLength(), 4);
    // Three of four characters keep the focus; the fourth is inserted first and then moves it on.
    QTest::keyClicks(&edit, "123");
    EXPECT_TRUE(edit.hasFocus());
    QTest::keyClick(&edit, '4');
    EXPECT_EQ(edit.text(), "1234");
    EXPECT_TRUE(next.hasFocus());
}

TEST_F(AutoEditTest, DefaultTextStandsInForAnEmptyOne) {
    edit.SetDefaultText("1.0");
    edit.SetText("");
    EXPECT_EQ(edit.text(), "1.0");
    edit.SetText("2.5");
    EXPECT_EQ(edit.text(), "2.5");
}

TEST_F(AutoEditTest, AnEmptiedRealFieldBecomesZeroWithoutAHint) {
    edit.SetValidator(&real);
    edit.clear();
    TabAway();
    // An empty text is not an error for the real validator: it is replaced by "0" and the focus
    // may leave.
    EXPECT_EQ(edit.text(), "0");
    EXPECT_FALSE(HintShown());
    EXPECT_TRUE(next.hasFocus());
}

TEST_F(AutoEditTest, AFailedCheckTakesTheFocusBackAndShowsTheHint) {
    edit.SetValidator(&real);
    edit.setText("1.2.3");
    TabAway();
    EXPECT_TRUE(edit.hasFocus());
    // The whole text is selected, so typing replaces the faulty entry.
    EXPECT_EQ(edit.selectedText(), "1.2.3");
    ASSERT_TRUE(HintShown());
    EXPECT_EQ(edit.InfoWnd()->Text(), " Error: too many decimal points ");
    EXPECT_EQ(edit.InfoWnd()->objectName(), "ST_InfoWnd");
    // Pixel (1, 1) lies just inside the window's corner, away from the text.
    EXPECT_EQ(edit.InfoWnd()->grab().toImage().pixelColor(1, 1), QColor(255, 129, 129));
    const QRect hint = edit.InfoWnd()->geometry();
    const QPoint editTop = edit.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(hint.left(), editTop.x() - 3);
    // The same sum as in HintGeometry's example: top 179 + height 18 + 1 = 198, which is the
    // control's top of 200 less the gap of 2.
    EXPECT_EQ(hint.top() + hint.height() + 1, editTop.y() - CInfoWnd::kGapY);

    // A second failure replaces the text.
    edit.setText("1-2");
    TabAway();
    ASSERT_TRUE(HintShown());
    EXPECT_EQ(edit.InfoWnd()->Text(), " Error: invalid use of '-' ");

    // A passing check hides it.
    edit.setText("1.5");
    TabAway();
    EXPECT_FALSE(HintShown());
    EXPECT_TRUE(next.hasFocus());
}

TEST_F(AutoEditTest, CancelCanAlwaysBePressed) {
    edit.SetValidator(&real);
    edit.setText("1.2.3");
    // The text is invalid and the click leaves the field, yet the check must neither show a hint
    // nor pull the focus back from Cancel.
    QTest::mouseClick(&cancel, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(HintShown());
    EXPECT_EQ(edit.text(), "1.2.3");
}

TEST_F(AutoEditTest, CancelIsFoundInTheParentsParent) {
    // The field sits on a page inside the dialog; the dialog holds Cancel.
    QWidget page(&dialog);
    // The page ends at y 60, so it does not cover Cancel, which starts at y 150.
    page.setGeometry(0, 0, 300, 60);
    // Cancel is a sibling of the page, not of this field, so a search among the direct parent's
    // children alone would miss it.
    CAutoEdit inner(&page);
    inner.setGeometry(10, 10, 80, 24);
    CIntValidate integer;
    inner.SetValidator(&integer);
    page.show();
    inner.setFocus();
    inner.setText("1-2");
    QTest::mouseClick(&cancel, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(inner.InfoWnd()->isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace brisquel::designer

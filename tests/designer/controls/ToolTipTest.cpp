/*
 * Covers tool tips from the text table that maps control ids to tips, through installing them on a
 * dialog's controls, to the tip that appears on screen. Parsing is tested on strings, while the
 * widget tests use a small table of their own and send a real tip event. Installing reaches the
 * controls that exist and have their ids at that moment, so ids come first and installation last.
 * An application-wide switch can silence tips, and the fixture turns it back on around each test.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "tests/support/QtApp.h"
#include "designer/controls/CToolTipDialog.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/ToolTipInstaller.h"
#include "designer/controls/ToolTipTable.h"

namespace brisquel::designer {
namespace {

TEST(ToolTipTable, ParsesIdsAndTexts) {
    std::string error;
    const auto table =
        ToolTipTable::Parse("# comment\n\n1003\tSelect Background Image\r\n17\t a tip \n", &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->Size(), 2u);
    EXPECT_EQ(table->Find(1003), QString("Select Background Image"));
    EXPECT_EQ(table->Find(17), QString(" a tip "));
    EXPECT_EQ(table->Find(18), std::nullopt);
}

TEST(ToolTipTable, RefusesMalformedLines) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"1003 no tab\n", "line 1: no tab between id and text"},
        {"#\nx1\ttext\n", "line 2: the id is no positive number"},
        {"12a\ttext\n", "line 1: the id is no positive number"},
        {"0\ttext\n", "line 1: the id is no positive number"},
        {"5\t\n", "line 1: empty text"},
        {"5\ta\n5\tb\n", "line 2: the id repeats"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ToolTipTable::Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// The texts are compared character for character, spelling included, so a wording change in the
// table has to be made here too.
TEST(ToolTipTable, DesignerTableHoldsTheTextsAsWritten) {
    test::EnsureQtApp();
    const ToolTipTable& table = ToolTipTable::Designer();
    EXPECT_EQ(table.Find(32808), QString("Selection Tool"));
    EXPECT_EQ(table.Find(1017), QString("Backlground Image Scale Value"));
    EXPECT_EQ(table.Find(1068), QString("Outline Thinkness"));
    EXPECT_EQ(table.Find(1022), QString("Move background Image/Pattern Down"));
    EXPECT_EQ(table.Find(1000), QString("Background Color,Pattern or Image"));
    EXPECT_EQ(table.Find(1083), QString("Enter text here"));
    EXPECT_EQ(table.Find(1152), std::nullopt);  // "Center" has no tip
}

// A dialog of the designer's kind: its controls exist before the tips are installed.
class TipDialog : public CToolTipDialog {
public:
    // The base constructor runs before the member controls exist, so it cannot install their tips.
    // The body gives the ids first and then calls OnInitDialog, which finds the finished controls.
    explicit TipDialog(const ToolTipTable& table) : CToolTipDialog(nullptr, table) {
        SetControlId(&withTip, 1003);
        SetControlId(&withoutTip, 1152);
        SetControlId(&combo, 1086);
        // Only an editable combo box has an inner line edit, and it has to exist before the tips
        // are installed.
        combo.setEditable(true);
        combo.setGeometry(10, 50, 120, 24);
        OnInitDialog();
    }
    QPushButton withTip{"Background Image", this};
    QPushButton withoutTip{"Center", this};
    QComboBox combo{this};
};

class ToolTipTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        SetTipsOn(true);
    }
    // The switch outlives the test, so one that stops after turning tips off would otherwise
    // silence those that follow.
    void TearDown() override {
        QToolTip::hideText();
        SetTipsOn(true);
    }

    // Asks the widget for its tip as the mouse resting over it would, and returns what shows.
    static QString TipShownFor(QWidget* widget) {
        // A tip fades out: wait until the last one is gone.
        QToolTip::hideText();
        // The marker matches neither a tip nor the empty string, so a tip that never fades fails
        // the test instead of passing for a fresh result.
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000)) return QStringLiteral("<stuck>");
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(widget, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // 1090 has a text so that a late control stays bare because of its timing, not for want of an
    // entry. 1152 is left out on purpose for the control without a tip.
    const ToolTipTable table =
        *ToolTipTable::Parse("1003\tSelect Background Image\n1086\tShape\n1090\tLater\n");
};

TEST_F(ToolTipTest, ControlsGetTheirIdsTip) {
    TipDialog dialog(table);
    dialog.show();
    EXPECT_EQ(dialog.withTip.toolTip(), "Select Background Image");
    EXPECT_TRUE(dialog.withoutTip.toolTip().isEmpty());
    EXPECT_EQ(TipShownFor(&dialog.withTip), "Select Background Image");
    EXPECT_EQ(TipShownFor(&dialog.withoutTip), "");
}

TEST_F(ToolTipTest, TheEditInsideAComboBoxShowsTheComboBoxsTip) {
    TipDialog dialog(table);
    dialog.show();
    ASSERT_NE(dialog.combo.lineEdit(), nullptr);
    // The test gives the inner edit no id, so this text can only come from the combo box's id
    // 1086.
    EXPECT_EQ(TipShownFor(dialog.combo.lineEdit()), "Shape");
}

TEST_F(ToolTipTest, ControlsMadeAfterwardsGetNone) {
    // The constructor has already installed the tips when the next button is made.
    TipDialog dialog(table);
    QPushButton later("Later", &dialog);
    SetControlId(&later, 1090);
    dialog.show();
    EXPECT_TRUE(later.toolTip().isEmpty());
    EXPECT_EQ(TipShownFor(&later), "");
}

TEST_F(ToolTipTest, AnyDialogTakesTheTipsAndTheSwitchSilencesThem) {
    QDialog about;  // not a CToolTipDialog, as the shared about box
    QPushButton button("Image", &about);
    SetControlId(&button, 1003);
    ToolTipInstaller::InstallOn(&about, table);
    about.show();
    EXPECT_EQ(TipShownFor(&button), "Select Background Image");

    // The switch also acts on tips already installed and loses nothing: turning it on again brings
    // the same text back.
    SetTipsOn(false);
    EXPECT_EQ(TipShownFor(&button), "");
    SetTipsOn(true);
    EXPECT_EQ(TipShownFor(&button), "Select Background Image");

    // Tips stay off in a dialog set up while the switch was off.
    SetTipsOn(false);
    QDialog quiet;
    QPushButton quietButton("Image", &quiet);
    SetControlId(&quietButton, 1003);
    ToolTipInstaller::InstallOn(&quiet, table);
    quiet.show();
    SetTipsOn(true);
    EXPECT_EQ(TipShownFor(&quietButton), "");
}

}  // namespace
}  // namespace brisquel::designer

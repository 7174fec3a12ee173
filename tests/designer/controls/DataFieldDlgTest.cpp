/*
 * Checks the dialog that edits one data field and the dialog that lists the fields, both working
 * with the global TheDataFieldList. Controls are found by number, and a change in a control
 * reaches dialog.field at once. The list dialog takes that field into the global list when
 * runFieldDialog returns true, then reports through onListChanged; on false it drops it. The tests
 * replace runFieldDialog and chooseFile with lambdas that answer in place of the user.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "designer/controls/CDataFieldDlg.h"
#include "designer/controls/CDataFieldListDlg.h"
#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/ControlId.h"
#include "designer/document/DrawDoc.h"
#include "tests/support/QtApp.h"

namespace brisquel::designer {
namespace {

// An unknown id and a control of another class both give null, and the failure prints the id.
template <typename T>
T* Control(QWidget* dialog, int id) {
    auto* control = qobject_cast<T*>(FindControl(dialog, id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

DATAFIELD Field(const char* label, int kind) {
    DATAFIELD field;
    field.label = label;
    field.kind = kind;
    return field;
}

class DataFieldDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        // Tests rely on this order: row 2 is the serial field, and the numbers 1 to 3 are taken.
        // The list is global, so TearDown empties it for the next test.
        TheDataFieldList() = {Field("/*TAG1*/", DFT_YEAR), Field("/*TAG2*/", DFT_DAY),
                              Field("/*TAG3*/", DFT_SERIAL)};
    }
    void TearDown() override { TheDataFieldList().clear(); }
};

TEST_F(DataFieldDlgTest, NewFieldTakesTheSmallestFreeNumber) {
    CDataFieldDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.field.label, "/*TAG4*/");
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1137)->text(), "/*TAG4*/");
    EXPECT_EQ(dialog.field.kind, DFT_NONE);
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1145)->text(), "1");
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1146)->text(), "1");
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1121)->text(), "1");
    EXPECT_EQ(Control<QComboBox>(&dialog, 1127)->currentText(), "Line");

    int changes = 0;
    CDataFieldListDlg list;
    list.onListChanged = [&] { ++changes; };
    list.List()->setCurrentRow(1);
    list.OnDelete();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(TheDataFieldList().size(), 2u);
    EXPECT_EQ(list.List()->count(), 2);
    // Labels 1 and 3 are left after row 1 is deleted, so the gap at 2 is filled before 4 is used.
    // The first dialog was never accepted, so its label is not in the list.
    CDataFieldDlg next;
    EXPECT_EQ(next.field.label, "/*TAG2*/");
}

// Button 1 stays disabled along with the options until a kind is chosen, while button 2 still
// works. SelectedKind gives -1 when no radio button is checked.
TEST_F(DataFieldDlgTest, FieldWithoutKindShowsNoneAndDisablesEverything) {
    CDataFieldDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.SelectedKind(), -1);
    for (int id : {1201, 1203, 1205, 1207, 1212, 1213, 1214})
        EXPECT_FALSE(Control<QRadioButton>(&dialog, id)->isChecked()) << id;
    for (int id : {1, 1142, 1143, 1144, 1141, 1147, 1145, 1146, 1122, 1121, 1123, 1125, 1126, 1127, 1131,
                   1133, 1124, 1129})
        EXPECT_FALSE(FindControl(&dialog, id)->isEnabled()) << id;
    EXPECT_TRUE(Control<QPushButton>(&dialog, 2)->isEnabled());
}

TEST_F(DataFieldDlgTest, EachKindEnablesOnlyItsOptions) {
    const struct {
        int radio;
        int kind;
        std::vector<int> enabled;
    } cases[] = {
        {1201, DFT_YEAR, {1142}},
        {1203, DFT_MONTH, {1143}},
        {1205, DFT_DAY, {1144}},
        {1207, DFT_TIME, {1141, 1147}},
        {1212, DFT_DISC, {1145, 1146}},
        {1213, DFT_SERIAL, {1122, 1121, 1123}},
        {1214, DFT_DATAFILE, {1125, 1126, 1127, 1131, 1133, 1124, 1129}},
    };
    const std::vector<int> options = {1142, 1143, 1144, 1141, 1147, 1145, 1146, 1122, 1121,
                                      1123, 1125, 1126, 1127, 1131, 1133, 1124, 1129};
    CDataFieldDlg dialog;
    dialog.show();
    // One dialog runs through all the rows, so each click must also disable what the row before
    // enabled: after 1203, 1142 has to be off again.
    for (const auto& c : cases) {
        Control<QRadioButton>(&dialog, c.radio)->click();
        EXPECT_EQ(dialog.field.kind, c.kind);
        EXPECT_TRUE(Control<QPushButton>(&dialog, 1)->isEnabled());
        for (int id : options) {
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(FindControl(&dialog, id)->isEnabled(), expected) << c.radio << " " << id;
        }
    }
}

TEST_F(DataFieldDlgTest, ChangesAreCopiedAsTheyHappen) {
    CDataFieldDlg dialog;
    dialog.show();
    // 1143 is disabled until 1203 is chosen, so the test uses setChecked; click does nothing on a
    // disabled button.
    Control<QCheckBox>(&dialog, 1143)->setChecked(true);  // before the kind: still copied
    Control<QRadioButton>(&dialog, 1203)->click();
    EXPECT_TRUE(dialog.field.monthNames);
    Control<QRadioButton>(&dialog, 1214)->click();
    Control<QLineEdit>(&dialog, 1131)->setText("12");
    Control<QComboBox>(&dialog, 1127)->setCurrentIndex(2);
    Control<QLineEdit>(&dialog, 1137)->setText("/*LOT*/");
    EXPECT_EQ(dialog.field.dataFileIndex, 12u);
    EXPECT_EQ(dialog.field.delimiter, DelimitSemicolon);
    EXPECT_EQ(dialog.field.label, "/*LOT*/");

    Control<QRadioButton>(&dialog, 1213)->click();
    Control<CNumSpinCtrl>(&dialog, 1123)->StepBy(1);
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1121)->text(), "2");
    EXPECT_EQ(dialog.field.serialStep, 2u);
    // The kind is serial by now and 1133 is disabled, but StepBy still acts on its edit: 12
    // becomes 11.
    Control<CNumSpinCtrl>(&dialog, 1133)->StepBy(-1);
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1131)->text(), "11");

    // Takes the place of the file dialog; the path it returns must reach both the edit and the
    // field.
    dialog.chooseFile = [](QWidget*, const QString& folder) {
        EXPECT_TRUE(folder.endsWith('/'));
        return QStringLiteral("/data/names.txt");
    };
    dialog.OnBrowse();
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1125)->text(), "/data/names.txt");
    EXPECT_EQ(dialog.field.dataFile, "/data/names.txt");
}

TEST_F(DataFieldDlgTest, SerialAboveThirtyTwoBitsSurvivesAnEdit) {
    // 5,000,000,000 is above 4,294,967,295; cut to 32 bits on its way to the edit or back, it
    // would turn into 705,032,704.
    TheDataFieldList()[2].serial = 5'000'000'000ull;
    CDataFieldListDlg list;
    int changes = 0;
    list.onListChanged = [&] { ++changes; };
    list.runFieldDialog = [](CDataFieldDlg& dialog) {
        dialog.show();
        EXPECT_EQ(qobject_cast<QLineEdit*>(FindControl(&dialog, 1122))->text(), "5000000000");
        EXPECT_TRUE(qobject_cast<QRadioButton*>(FindControl(&dialog, 1213))->isChecked());
        EXPECT_TRUE(FindControl(&dialog, 1)->isEnabled());
        return true;
    };
    list.List()->setCurrentRow(2);
    list.OnEdit();
    EXPECT_EQ(TheDataFieldList()[2].serial, 5'000'000'000ull);
    // An accepted dialog counts as a change even though the value is the same.
    EXPECT_EQ(changes, 1);

    // A typed serial past 32 bits is read whole.
    list.runFieldDialog = [](CDataFieldDlg& dialog) {
        dialog.show();
        qobject_cast<QLineEdit*>(FindControl(&dialog, 1122))->setText("18446744073709551615");
        return true;
    };
    // Row 2 must still be selected after the first edit, as nothing here selects it again.
    list.OnEdit();
    EXPECT_EQ(TheDataFieldList()[2].serial, 18446744073709551615ull);
}

TEST_F(DataFieldDlgTest, CancelAfterTypingLeavesTheList) {
    // The dialog's field takes changes as they are typed, so the edit has to work on a field of
    // its own until accepted; comparing with this copy shows that it does.
    const DataFieldList before = TheDataFieldList();
    CDataFieldListDlg list;
    int changes = 0;
    list.onListChanged = [&] { ++changes; };
    list.runFieldDialog = [](CDataFieldDlg& dialog) {
        dialog.show();
        qobject_cast<QLineEdit*>(FindControl(&dialog, 1137))->setText("/*CHANGED*/");
        qobject_cast<QRadioButton*>(FindControl(&dialog, 1212))->click();
        return false;
    };
    list.List()->setCurrentRow(0);
    list.OnEdit();
    list.OnAdd();
    EXPECT_EQ(TheDataFieldList(), before);
    EXPECT_EQ(list.List()->item(0)->text(), "/*TAG1*/");
    EXPECT_EQ(list.List()->count(), 3);
    EXPECT_EQ(changes, 0);
}

TEST_F(DataFieldDlgTest, AddAppendsAndMarksTheLabelChanged) {
    CDrawDoc doc;
    CDataFieldListDlg list;
    list.SetDocument(&doc);
    // First a cancelled add, which must leave the document unmodified, then an accepted edit,
    // which modifies it even with nothing changed.
    list.runFieldDialog = [](CDataFieldDlg&) { return false; };
    list.OnAdd();
    EXPECT_FALSE(doc.IsModified());
    list.runFieldDialog = [](CDataFieldDlg&) { return true; };
    list.List()->setCurrentRow(0);
    list.OnEdit();
    EXPECT_TRUE(doc.IsModified());
    // An add needs no selected row and goes to the end, at index 3.
    list.List()->setCurrentRow(-1);

    int changes = 0;
    list.onListChanged = [&] { ++changes; };
    list.runFieldDialog = [](CDataFieldDlg& dialog) {
        dialog.show();
        qobject_cast<QRadioButton*>(FindControl(&dialog, 1207))->click();
        return true;
    };
    list.OnAdd();
    ASSERT_EQ(TheDataFieldList().size(), 4u);
    EXPECT_EQ(TheDataFieldList()[3].label, "/*TAG4*/");
    EXPECT_EQ(TheDataFieldList()[3].kind, DFT_TIME);
    EXPECT_EQ(list.List()->item(3)->text(), "/*TAG4*/");
    EXPECT_EQ(changes, 1);
}

TEST_F(DataFieldDlgTest, ButtonsNeedASelectionAndInsertReplacesTheTargetSelection) {
    QPlainTextEdit target;
    target.setPlainText("Lot NUMBER here");
    QTextCursor cursor = target.textCursor();
    cursor.setPosition(4);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    // textCursor returns a copy, so the selection of characters 4 to 9, the word NUMBER, takes
    // effect once it is set back.
    target.setTextCursor(cursor);

    CDataFieldListDlg list;
    list.SetTarget(&target);
    list.show();
    for (int id : {1132, 1134, 1135}) EXPECT_FALSE(FindControl(&list, id)->isEnabled()) << id;
    EXPECT_TRUE(FindControl(&list, 1136)->isEnabled());
    list.List()->setCurrentRow(2);
    for (int id : {1132, 1134, 1135}) EXPECT_TRUE(FindControl(&list, id)->isEnabled()) << id;
    qobject_cast<QPushButton*>(FindControl(&list, 1135))->click();
    EXPECT_EQ(target.toPlainText(), "Lot /*TAG3*/ here");

    QLineEdit line("abcdef");
    // Selects two characters from index 1, bc, so the label lands between a and def.
    line.setSelection(1, 2);
    list.SetTarget(&line);
    list.OnInsert();
    EXPECT_EQ(line.text(), "a/*TAG3*/def");

    list.OnDelete();
    // Two fields remain in the list, but the deletion must leave none of them selected.
    for (int id : {1132, 1134, 1135}) EXPECT_FALSE(FindControl(&list, id)->isEnabled()) << id;
}

// Leading space is skipped and reading stops at the first character that is no digit; without
// digits the result is 0. Too large a number gives the type's maximum: 4294967296 becomes
// 4294967295 instead of wrapping to 0.
TEST(DataFieldParse, LeadingDigitsOnly) {
    EXPECT_EQ(ParseDecimalU64(""), 0u);
    EXPECT_EQ(ParseDecimalU64("abc"), 0u);
    EXPECT_EQ(ParseDecimalU64(" 42x"), 42u);
    EXPECT_EQ(ParseDecimalU64("99999999999999999999999"), 18446744073709551615ull);
    EXPECT_EQ(ParseDecimalU32("4294967296"), 4294967295u);
}

}  // namespace
}  // namespace brisquel::designer

#include "designer/editor/print/CPrintPos.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/ControlId.h"
#include "designer/editor/print/CPrintPosButton.h"
#include "designer/editor/print/CPrinterSettings.h"
#include "platform/settings/Key.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

settings::Key Section() {
    return settings::Key(settings::Hive::User,
                         std::string(kProfileRoot) + CPrinterSettings::GetSectionName("Disc"));
}
settings::Key Settings() {
    return settings::Key(settings::Hive::User, std::string(kProfileRoot) + "Settings");
}

class PrintPosTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApp(); }
    template <class T>
    T* Control(int id) {
        for (QWidget* widget : dialog_->findChildren<QWidget*>())
            if (ControlId(widget) == id) return qobject_cast<T*>(widget);
        return nullptr;
    }
    void Open(std::uint32_t units) {
        Settings().SetDword("Units", units);
        dialog_ = std::make_unique<CPrintPos>("Disc", prompter_);
        dialog_->resize(500, 400);
        ASSERT_TRUE(dialog_->Prepare());
    }

    test::TempRoot root_;
    ui::ScriptedPrompter prompter_;
    std::unique_ptr<CPrintPos> dialog_;
};

TEST_F(PrintPosTest, NoPrinter) {
    CPrintPos dialog("", prompter_);
    EXPECT_EQ(dialog.Run(), QDialog::Rejected);
    EXPECT_EQ(prompter_.MessageTexts(), std::vector<std::string>{"Error, No printer selected"});
}

TEST_F(PrintPosTest, InchesShowTheStepAndShiftTheRuler) {
    Section().SetDword("XOffset", 27375);
    Open(1);
    EXPECT_EQ(Control<QLabel>(1102)->text(), "Disc");
    EXPECT_EQ(Control<QLabel>(1258)->text(), "inches");
    EXPECT_EQ(Control<QLineEdit>(1100)->text(), "0.00375");
    auto* ruler = Control<CPrintPosButton>(1117);
    ASSERT_TRUE(ruler->Horizontal());
    // Band G (index 4) moved a sixteenth of the ruler toward its start.
    EXPECT_NEAR(ruler->BandCentre(4), ruler->width() / 2.0 - ruler->width() / 16.0, 0.01);
    EXPECT_TRUE(Control<CNumSpinCtrl>(1261)->Reverse());
}

TEST_F(PrintPosTest, MillimetresAndUnknownUnits) {
    Section().SetDword("YOffset", 28000);
    Open(0);
    EXPECT_EQ(Control<QLabel>(1259)->text(), "mm");
    EXPECT_EQ(Control<QLineEdit>(1101)->text(), "0.254");
    EXPECT_NEAR(Control<CPrintPosButton>(1119)->Offset(), 0.01, 1e-6);
    EXPECT_NEAR(Control<CNumSpinCtrl>(1261)->Maximum(), 6.858, 1e-9);
    Open(7);  // taken as inches
    EXPECT_EQ(Control<QLabel>(1259)->text(), "inches");
    EXPECT_EQ(Control<QLineEdit>(1101)->text(), "0.01");
}

TEST_F(PrintPosTest, OkStoresRoundedOffsets) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"0.27", 54000}, {"-0.27", 0}, {"0.00375", 27375}, {"0", 27000}};
    for (const auto& [text, stored] : cases) {
        Open(1);
        Control<QLineEdit>(1100)->setText(text);
        dialog_->accept();
        EXPECT_EQ(Section().GetDword("XOffset"), stored) << text;
        EXPECT_EQ(Section().GetDword("YOffset"), 27000u);
    }
}

TEST_F(PrintPosTest, CancelRestoresTheOffsetsStoredAtOpening) {
    Section().SetDword("XOffset", 27750);
    Open(1);
    Section().SetDword("XOffset", 27000);  // as an alignment print leaves it
    Control<QLineEdit>(1100)->setText("0.1");
    dialog_->reject();
    EXPECT_EQ(Section().GetDword("XOffset"), 27750u);
}

}  // namespace
}  // namespace brisquel::designer

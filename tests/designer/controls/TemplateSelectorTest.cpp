/*
 * Checks how a template is drawn on a button, picked in a selector dialog and written back to the
 * document. The document works on the fixture's template list through a pointer, so a click on the
 * button can be seen in the fixture's own objects. Dialog tests set the units first, then build
 * the selector, give it the document, and look controls up by number. Edits reach the document on
 * accept and are dropped on reject.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "TemplateFixtures.h"
#include "designer/controls/CTemplateButton.h"
#include "designer/controls/CTemplateSelector.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/UnitsSetting.h"
#include "designer/document/DrawDoc.h"
#include "platform/settings/Key.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// Units are a stored user setting rather than an argument, so a test sets them before it creates
// the selector that reads them.
void SetUnits(std::uint32_t units) {
    settings::Key(settings::Hive::User, "Software\\Glimmerpad\\Glimmerpad\\Settings")
        .SetDword("Units", units);
}

class TemplateSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        doc_.SetPrinterName("Disc Publisher");
        // The document keeps this pointer, so the list has to outlive it; templates_ is declared
        // before doc_ and is therefore destroyed after it.
        doc_.SetTemplates(&templates_);
        doc_.SetTemplateIndex(1);
    }
    QRgb Pixel(CTemplateButton& button, QPointF at) {
        return button.Render(button.size()).pixel(at.toPoint());
    }

    test::TempRoot root_;
    std::vector<CTemplateFile> templates_{test::PrinterTemplate(), test::SheetTemplate()};
    CDrawDoc doc_;
};

TEST_F(TemplateSelectorTest, PageFitsTheButtonKeepingItsProportions) {
    // The smaller ratio wins: 100 / 8 = 12.5 against 100 / 4 = 25. The page is then 100 by 50, and
    // the 50 left over in height is split into 25 above and 25 below.
    const auto wide = TemplateButtonLayout::Fit(QSizeF(100, 100), 8, 4);
    EXPECT_DOUBLE_EQ(wide.scale, 12.5);
    EXPECT_DOUBLE_EQ(wide.offsetX, 0);
    EXPECT_DOUBLE_EQ(wide.offsetY, 25);
    const auto tall = TemplateButtonLayout::Fit(QSizeF(100, 100), 2, 4);
    EXPECT_DOUBLE_EQ(tall.scale, 25);
    EXPECT_DOUBLE_EQ(tall.offsetX, 25);
    EXPECT_DOUBLE_EQ(tall.offsetY, 0);

    CTemplateButton button;
    button.resize(100, 100);
    button.SetDocument(&doc_);
    button.SetTemplate(1);
    EXPECT_EQ(Pixel(button, {50, 10}), qRgb(192, 192, 192));  // above the page
    EXPECT_EQ(Pixel(button, {50, 30}), qRgb(255, 255, 255));  // page, outside the shapes
    // Dividing by the scale after taking off the offset gives page inches: (10, 50) is (0.8, 2),
    // which is 1.2 from the disc's centre, between the hole's radius 0.5 and the outer 1.75.
    EXPECT_EQ(Pixel(button, {10, 50}), qRgb(251, 242, 204));  // disc, printed
    EXPECT_EQ(Pixel(button, {25, 50}), qRgb(255, 255, 255));  // its hole
    // This is (5.6, 1.2) in inches, inside the rectangle that covers x 5 to 7 and y 0.5 to 3.5.
    EXPECT_EQ(Pixel(button, {70, 40}), qRgb(251, 242, 204));  // rectangle
    button.setEnabled(false);
    EXPECT_EQ(Pixel(button, {10, 50}), qRgb(255, 255, 255));  // a disabled button highlights nothing
    button.setEnabled(true);
    button.SetTemplate(0);
    // The page is 4.72 wide, so the scale is about 21.2 and this point lies about 1.4 inches above
    // the centre: on the discs and outside their holes, yet white.
    EXPECT_EQ(Pixel(button, {50, 20}), qRgb(255, 255, 255));  // a printer's disc: never highlighted
}

TEST_F(TemplateSelectorTest, ClickTogglesObjectsWhoseBoundsHoldThePoint) {
    CTemplateButton button;
    button.resize(100, 100);
    button.SetDocument(&doc_);
    button.SetTemplate(1);
    auto& disc = templates_[1].objects[0];
    // The disc's square spans x 3.125 to 46.875, y 28.125 to 71.875: its corner is off the disc.
    button.setEnabled(false);
    // The point is 1.68 inches from the centre on both axes, so about 2.4 away and beyond the
    // radius of 1.75. Only a test against the bounding square can count it as a hit.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(4, 29));
    EXPECT_EQ(disc.printFlag, 1);
    button.setEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(4, 29));
    EXPECT_EQ(disc.printFlag, 0);
    EXPECT_EQ(Pixel(button, {10, 50}), qRgb(255, 255, 255));
    button.ToggleAt(QPointF(3.125, 28.125));  // left and top inclusive
    EXPECT_EQ(disc.printFlag, 1);
    button.ToggleAt(QPointF(46.875, 50));  // right exclusive
    EXPECT_EQ(disc.printFlag, 1);
    // The rectangle begins at x 62.5 on the button, so none of these clicks may change its flag.
    EXPECT_EQ(templates_[1].objects[1].printFlag, 1);
}

TEST_F(TemplateSelectorTest, MillimetreBleedShownAndStoredOnOk) {
    SetUnits(0);
    CTemplateSelector selector;
    selector.SetDocument(&doc_);
    selector.show();
    auto* edit = qobject_cast<QLineEdit*>(FindControl(&selector, 1248));
    // The document's starting bleed is 0.130 inch, and 0.130 x 25.4 = 3.302 is shown with one
    // decimal.
    EXPECT_EQ(edit->text(), "3.3");
    EXPECT_EQ(qobject_cast<QLabel*>(FindControl(&selector, 1254))->text(), "mm");
    edit->setText("2.0");
    EXPECT_NEAR(selector.Bleed(), 2.0 / 25.4, 1e-9);
    qobject_cast<QPushButton*>(FindControl(&selector, 1))->click();
    // 2.0 mm is 0.0787 inch. The stored value is cut to thousandths, as rounding would give 0.079.
    EXPECT_NEAR(doc_.GetTemplateBleed(), 0.078, 1e-9);
    EXPECT_EQ(doc_.GetTemplateIndex(), 1);
}

TEST_F(TemplateSelectorTest, OkWithoutTypingKeepsTheStoredBleedAndCancelStoresNothing) {
    // Converting the shown 3.3 mm back gives 0.1299 inch, which would be cut to 0.129. Untouched
    // text must therefore leave the stored value alone, or each OK in millimetres would shrink the
    // bleed.
    for (std::uint32_t units : {0u, 1u, 2u}) {
        SetUnits(units);
        CTemplateSelector selector;
        selector.SetDocument(&doc_);
        selector.show();
        EXPECT_EQ(qobject_cast<QLineEdit*>(FindControl(&selector, 1248))->text(),
                  units == 0 ? "3.3" : "0.130");
        EXPECT_EQ(qobject_cast<QLabel*>(FindControl(&selector, 1254))->text(), units == 0 ? "mm" : "inches");
        selector.accept();
        EXPECT_NEAR(doc_.GetTemplateBleed(), 0.130, 1e-9) << units;
    }
    SetUnits(1);
    CTemplateSelector selector;
    selector.SetDocument(&doc_);
    selector.show();
    qobject_cast<QLineEdit*>(FindControl(&selector, 1248))->setText("0.25");
    selector.SelectTemplate(0);
    selector.reject();
    EXPECT_EQ(doc_.GetTemplateIndex(), 1);
    EXPECT_NEAR(doc_.GetTemplateBleed(), 0.130, 1e-9);
}

TEST_F(TemplateSelectorTest, BleedControlsFollowTheHighlightedTemplate) {
    CTemplateSelector selector;
    selector.SetDocument(&doc_);
    selector.show();
    auto* list = qobject_cast<QTreeWidget*>(FindControl(&selector, 1130));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), "Template");
    EXPECT_EQ(list->currentItem()->text(0), "Sheet");
    const auto bleedShown = [&] {
        bool all = true;
        for (int id : {1250, 1248, 1249, 1254}) all = all && FindControl(&selector, id)->isVisible();
        return all;
    };
    EXPECT_TRUE(bleedShown());
    selector.SelectTemplate(0);
    // Each control is checked by itself, because a false bleedShown() would be satisfied with just
    // one of them hidden.
    for (int id : {1250, 1248, 1249, 1254}) EXPECT_FALSE(FindControl(&selector, id)->isVisible()) << id;
    EXPECT_EQ(qobject_cast<CTemplateButton*>(FindControl(&selector, 1244))->TemplateIndex(), 0);
    selector.SelectTemplate(1);
    EXPECT_TRUE(bleedShown());
    selector.SelectTemplate(0);
    selector.accept();
    EXPECT_EQ(doc_.GetTemplateIndex(), 0);
}

TEST_F(TemplateSelectorTest, UnitsOtherThanZeroOrOneMeanInches) {
    for (const auto& [stored, expected] :
         std::vector<std::pair<std::uint32_t, int>>{{0, 0}, {1, 1}, {2, 1}, {7, 1}}) {
        SetUnits(stored);
        EXPECT_EQ(UnitsSetting(), expected) << stored;
    }
}

}  // namespace
}  // namespace brisquel::designer

// Every status and popup dialog sizes itself to its text: each banner line fits beside the
// banner's picture, each label, button and picture gets the room it asks for, and none of
// them overlaps another.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <functional>
#include <memory>

#include "driver/plugins/ui/AlignmentDialog.h"
#include "driver/plugins/ui/AlignmentPromptDialog.h"
#include "driver/plugins/ui/BannerLayout.h"
#include "driver/plugins/ui/BannerWidget.h"
#include "driver/plugins/ui/CartridgeWizardDialog.h"
#include "driver/plugins/ui/DialogTemplates.h"
#include "driver/plugins/ui/InkLowDialog.h"
#include "driver/plugins/ui/PopupDialog.h"
#include "platform/ui/Pictures.h"
#include "tests/driver/plugins/ui/FakeMaintenancePrinter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

// The controls that show something of their own: texts, pictures, fields.
bool IsLeaf(const QWidget* widget) {
    // Plain containers are left out because they would intersect the very controls they hold. The
    // casts also match derived classes.
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const BannerWidget*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QScrollBar*>(widget);
}

// Measures each visible leaf three ways: it must lie inside the dialog, stay clear of the leaves
// before it, and be big enough for its own content by a rule that depends on its kind. Most checks
// are non-fatal, so one run reports every misfit in the dialog.
void ExpectTextsFit(QDialog& dialog) {
    dialog.show();
    // Pending show and layout events have to run first, or the geometry read below may not be the
    // final one.
    QCoreApplication::processEvents();
    // A fatal failure here leaves only this helper, so the caller still goes on to the next
    // dialog.
    ASSERT_GE(dialog.width(), dialog.minimumSizeHint().width());
    std::vector<std::pair<QWidget*, QRect>> shown;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !IsLeaf(widget)) continue;
        SCOPED_TRACE(widget->objectName().toStdString());
        // Positions are relative to each widget's parent. Mapping them to the dialog makes
        // controls from different containers comparable.
        const QRect area(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(dialog.rect().contains(area)) << "outside the dialog";
        // Comparing only with leaves already stored checks each pair once and never a widget with
        // itself. Rectangles that merely touch do not intersect: x 0 to 9 beside x 10 to 19
        // passes.
        for (const auto& [other, otherArea] : shown)
            EXPECT_FALSE(area.intersects(otherArea)) << "overlaps " << other->objectName().toStdString();
        shown.emplace_back(widget, area);

        if (auto* banner = qobject_cast<BannerWidget*>(widget)) {
            const BannerLayout layout = LayoutBanner(banner->size(), banner->BaseUnits(), banner->texts());
            for (const BannerLine& line : layout.lines) {
                // Bold and plain lines differ in width for the same text, so each line is measured
                // in its own font.
                const QFontMetrics metrics(BannerLineFont(banner->font(), layout, line.bold));
                EXPECT_LE(metrics.horizontalAdvance(line.text), BannerLineRoom(layout, line))
                    << line.text.toStdString();
                // The origin is taken as the line's top edge: a 14 px line at y 35 needs a banner
                // at least 49 px high.
                EXPECT_LE(line.origin.y() + layout.fontHeight, banner->height()) << line.text.toStdString();
            }
        } else if (auto* picture = qobject_cast<brisquel::ui::PictureView*>(widget)) {
            // Checked separately because an empty size could still equal an empty hint and pass
            // the next test.
            EXPECT_FALSE(picture->size().isEmpty());
            EXPECT_EQ(picture->size(), picture->sizeHint());
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) {
            // A wrapped label's height depends on the width it was given, so the need is computed
            // for that width.
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
        } else {
            EXPECT_GE(widget->width(), widget->minimumSizeHint().width());
            EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
        }
    }
}

class DialogTextFitTest : public ::testing::Test {
protected:
    void SetUp() override { brisquel::test::EnsureQtApp(); }

    brisquel::test::TempRoot root_;
    // Dialogs hold callbacks that point into this object, so it has to outlive them; they are
    // locals of the test body, which ends first.
    test::FakeMaintenancePrinter printer_;
};

TEST_F(DialogTextFitTest, EveryPopupAndStatusDialogFitsItsTexts) {
    // Pairs each id, used to label failures, with a maker, so that a dialog is built only when its
    // turn comes and destroyed before the next.
    const std::vector<std::pair<int, std::function<std::unique_ptr<QDialog>()>>> dialogs = [&] {
        std::vector<std::pair<int, std::function<std::unique_ptr<QDialog>()>>> all;
        for (int id : DialogTemplateIds()) {
            // Built through its own class below instead of the generic factory.
            if (id == kInkLowDialog) continue;
            all.emplace_back(id, [id] { return PopupDialog::Create(id, QStringLiteral("disc1"), nullptr, nullptr); });
        }
        all.emplace_back(kInkLowDialog, [] { return std::make_unique<InkLowDialog>(QStringLiteral("disc1")); });
        all.emplace_back(kAlignmentPromptDialog,
                         [&] { return std::make_unique<AlignmentPromptDialog>(printer_.Access()); });
        all.emplace_back(kAlignmentDialog, [&] { return std::make_unique<AlignmentDialog>(printer_.Access()); });
        // The id is captured by value because the maker runs after this loop variable is gone.
        for (int id : {kInstallWizardDialog, kIdentifyWizardDialog})
            all.emplace_back(id, [&, id] { return std::make_unique<CartridgeWizardDialog>(id, printer_.Access()); });
        return all;
    }();
    for (const auto& [id, make] : dialogs) {
        SCOPED_TRACE(id);
        const auto dialog = make();
        ASSERT_NE(dialog, nullptr);
        ExpectTextsFit(*dialog);
    }
}

}  // namespace
}  // namespace brisquel::driver::ui

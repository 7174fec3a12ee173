/*
 * Shows the stored ink-low warning with a picture and a percentage for each cartridge slot, and
 * closes once the warning is withdrawn. The constructor builds the slots from the printer's
 * settings and prepares a timer without starting it. Opening() makes the first check, which also
 * fills the banner, and starts the timer only if the warning still stands. Later ticks repeat the
 * check but leave the banner and the slot levels as they were first read.
 */
#include "driver/plugins/ui/InkLowDialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/InkLevel.h"
#include "driver/plugins/common/InkLowCheck.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/ui/BannerWidget.h"
#include "driver/plugins/ui/DialogStrings.h"
#include "driver/plugins/ui/SuppliesOrder.h"
#include "platform/ui/Pictures.h"

namespace brisquel::driver::ui {
namespace {

// Percent of ink left in a slot's cartridge (0 when unknown).
int SlotPercent(const PrinterSettings& settings, bool right) {
    std::uint32_t left = 0;
    std::uint32_t rightType = 0;
    InkCounters counters{};
    if (!settings.ReadCartridges(&left, &rightType) || !settings.ReadInkCounters(counters)) return 0;
    const std::uint32_t type = right ? rightType : left;
    std::uint32_t used = 0;
    // The highest of the type's counters decides, so the ink used most sets the level: counts of
    // 300 and 700 give 700.
    for (std::size_t index : InkCounterIndexes(type)) used = std::max(used, counters[index]);
    const auto percent = InkPercentLeft(CartridgeCapacity(type), used);
    // Clamped before the cast, so a count above the capacity can't show a negative percentage.
    return percent ? static_cast<int>(std::clamp<std::int64_t>(*percent, 0, 100)) : 0;
}

// The cartridge picture of the slot's type at the level nearest to `percent` (eighths).
int LevelPicture(const PrinterSettings& settings, bool right, int percent) {
    std::uint32_t types[2] = {};
    settings.ReadCartridges(&types[0], &types[1]);
    // Adding 50 before dividing by 100 rounds to the nearest eighth: 40 percent gives 370 / 100 =
    // 3, 6 percent gives 98 / 100 = 0 and 94 percent gives 802 / 100 = 8.
    const int index = std::clamp((std::clamp(percent, 0, 100) * 8 + 50) / 100, 0, 8);
    return InkLevelPictureId(types[right ? 1 : 0], index);
}

}  // namespace

// The lookup's result is used unchecked, so the kInkLowDialog row must stay in the template table.
InkLowDialog::InkLowDialog(const QString& printerName, QWidget* owner)
    : PopupDialog(*FindDialogTemplate(kInkLowDialog), printerName, nullptr, owner),
      printerName_(printerName) {
    auto* levels = new QHBoxLayout;
    levels->addWidget(MakeSlot(0, false));
    levels->addWidget(MakeSlot(1, true));
    body()->addLayout(levels);
    // Supplies can be ordered only where a browser can be opened.
    if (auto* order = findChild<QAbstractButton*>(QString::number(kIdOrderSupplies)))
        order->setEnabled(CanOrderSupplies());
    poll_ = new QTimer(this);
    poll_->setInterval(kMaskPoll);
    connect(poll_, &QTimer::timeout, this, &InkLowDialog::CheckStillWarned);
}

QWidget* InkLowDialog::MakeSlot(int slot, bool right) {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    auto* name = new QLabel(right ? tr("Right cartridge") : tr("Left cartridge"), box);
    const PrinterSettings settings(printerName_.toStdString());
    const int percent = SlotPercent(settings, right);
    auto* picture = new brisquel::ui::PictureView(LevelPicture(settings, right, percent), box);
    auto* amount = new QLabel(tr("%1%").arg(percent), box);
    if (right) {
        name->setObjectName(QStringLiteral("1047"));
        amount->setObjectName(QStringLiteral("1068"));
        picture->setObjectName(QStringLiteral("1070"));
    } else {
        picture->setObjectName(QStringLiteral("1069"));
    }
    layout->addWidget(name);
    layout->addWidget(picture);
    layout->addWidget(amount);
    // A one-slot model has no right cartridge to show.
    if (slot >= kCartridgeSlots) {
        name->hide();
        amount->hide();
        picture->hide();
    }
    return box;
}

void InkLowDialog::SetMaskPollInterval(std::chrono::milliseconds interval) {
    poll_->setInterval(interval);
}

QStringList InkLowDialog::BannerTexts(const QString& warningText) {
    const QStringList parts = warningText.split(QLatin1Char(' '));
    if (parts.size() != 2) return {};
    // toInt() gives 0 for text that is no number, so a bad cartridge fails the range test below,
    // while a bad percentage is shown as 0.
    const int cartridge = parts[0].toInt();
    const int percent = parts[1].toInt();
    // Only 1 to 3 lead to matching texts; 4 would fetch strings 69 and 73, which are no cartridge
    // name and no ink amount.
    if (cartridge < 1 || cartridge > 3) return {};
    QString first = LoadDialogString(69);
    first.replace(QStringLiteral("%s"), LoadDialogString(65 + cartridge));
    QString second = LoadDialogString(69 + cartridge);
    // For "1 25" the lines become "Black Ink Low" and "25% of the Black Ink remains": %d turns
    // into 25, then the doubled percent sign into a single one.
    second.replace(QStringLiteral("%d"), QString::number(percent))
        .replace(QStringLiteral("%%"), QStringLiteral("%"));
    return {first, second};
}

bool InkLowDialog::CheckStillWarned() {
    if (ended()) return false;
    const PrinterSettings settings(printerName_.toStdString());
    // A mask that can't be read counts as 0 and closes the dialog too.
    if (settings.ReadDword(kInkLowWarningMask).value_or(0) == 0) {
        poll_->stop();
        done(0);
        return false;
    }
    // Filled once only: the text contains at least the space between the numbers, so it is never
    // empty again. Missing values give "0 0", for which the banner gets no lines.
    if (warningText_.isEmpty()) {
        warningText_ = QStringLiteral("%1 %2")
                           .arg(settings.ReadDword(kInkLowWarningCart).value_or(0))
                           .arg(settings.ReadDword(kInkLowWarningPercent).value_or(0));
        banner()->SetTexts(BannerTexts(warningText_));
    }
    return true;
}

void InkLowDialog::Opening() {
    if (CheckStillWarned()) poll_->start();
}

}  // namespace brisquel::driver::ui

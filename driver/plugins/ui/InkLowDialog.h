#pragma once

#include <QString>
#include <chrono>

#include "driver/plugins/ui/PopupDialog.h"

class QTimer;

namespace brisquel::driver::ui {

// The ink-low warning (260) for the warning that the ink-low check stored: which cartridge and
// how much is left, read once when the dialog opens and kept as "<cartridge> <percent>". It
// closes itself as soon as the warning mask has become 0 (new cartridges were declared
// meanwhile). OK ends it with 1, "&Order Supplies" with 1004.
class InkLowDialog : public PopupDialog {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kMaskPoll{1000};

    InkLowDialog(const QString& printerName, QWidget* owner = nullptr);

    // "<cartridge> <percent>" once read, empty before.
    const QString& warningText() const { return warningText_; }
    void SetMaskPollInterval(std::chrono::milliseconds interval);

    // The banner's two lines for a stored warning.
    static QStringList BannerTexts(const QString& warningText);

protected:
    void Opening() override;

private:
    // False (and the dialog ended) when the warning has been cleared.
    bool CheckStillWarned();
    QWidget* MakeSlot(int slot, bool right);

    QString printerName_;
    QString warningText_;
    QTimer* poll_ = nullptr;
};

}  // namespace brisquel::driver::ui

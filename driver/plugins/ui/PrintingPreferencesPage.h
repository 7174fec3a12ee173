#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "driver/plugins/common/QualityItems.h"

class QCheckBox;
class QComboBox;

namespace brisquel::driver::ui {

// The printing-preferences page of a queue: quality, the check box that lets the user choose
// the print quality, print quality and colour. The items follow QualityItems' rules; Apply
// writes the settings as the user's default options for the queue (never the queue's
// system-wide defaults).
class PrintingPreferencesPage : public QWidget {
    Q_OBJECT
public:
    // `options`: the queue's options as the user's jobs get them now; `cartridgeClass`: of the
    // installed cartridges.
    PrintingPreferencesPage(std::string queue, const OptionValues& options, std::uint32_t cartridgeClass,
                            QWidget* parent = nullptr);
    ~PrintingPreferencesPage() override;

    const QualityItems& items() const { return *items_; }
    // Applies the working copies and saves them for the user; false with the reason shown.
    bool Apply(std::string* error = nullptr);
    // The options Apply writes.
    std::vector<std::pair<std::string, std::string>> Options() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Show(QualityAnswer answer);

    std::string queue_;
    std::unique_ptr<QualityItems> items_;
    QComboBox* quality_ = nullptr;
    QCheckBox* choose_ = nullptr;
    QComboBox* printQuality_ = nullptr;
    QComboBox* colour_ = nullptr;
    bool showing_ = false;  // set while the widgets are set from the items
};

}  // namespace brisquel::driver::ui

#pragma once

#include <QDialog>
#include <functional>

#include "platform/spooler/Spooler.h"

class QSpinBox;
class QTabWidget;

namespace brisquel::driver::ui {

// A queue's Properties window: the General tab (the queue, its driver and port, and the
// printer's own driver value, stored as OEMUI_VALUE and shown as "Printer option:") and, for a printer
// attached to this computer (not a remote queue, not a network port), the "Cartridge Maintenance" tab.
class PropertiesWindow : public QDialog {
    Q_OBJECT
public:
    // Makes the maintenance page for a queue; empty: the tab holds an empty page. The page is
    // named "201" and is the second tab.
    using MaintenancePageFactory = std::function<QWidget*(const QString& queue, QWidget* parent)>;

    explicit PropertiesWindow(const spooler::PrinterInfo& printer, MaintenancePageFactory maintenance = {},
                              QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    // Stores the General tab's value; false with the reason.
    bool Apply(std::string* error = nullptr);

    static bool HasMaintenancePage(const spooler::PrinterInfo& printer);

private:
    spooler::PrinterInfo printer_;
    QTabWidget* tabs_ = nullptr;
    QSpinBox* value_ = nullptr;
};

}  // namespace brisquel::driver::ui

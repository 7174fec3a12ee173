/*
 * Builds a queue's Properties dialog and stores the one value that can be edited on its General
 * tab. The constructor fills the tabs from the PrinterInfo and reads the stored value into the
 * spin box; Apply writes it back under the same key. The Apply and OK buttons share one lambda
 * that reports a failure to the user. The dialog keeps its own copy of the PrinterInfo, so the
 * caller's may go away.
 */
#include "driver/plugins/ui/PropertiesWindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <charconv>

#include "driver/plugins/common/PrinterQueue.h"

namespace brisquel::driver::ui {

namespace {
constexpr std::string_view kValueName = "OEMUI_VALUE";
}

bool PropertiesWindow::HasMaintenancePage(const spooler::PrinterInfo& printer) {
    return !IsRemotePrinter(printer) && !IsNetworkPort(PortName(printer));
}

PropertiesWindow::PropertiesWindow(const spooler::PrinterInfo& printer, MaintenancePageFactory maintenance,
                                   QWidget* parent)
    : QDialog(parent), printer_(printer) {
    const QString queue = QString::fromStdString(printer.name);
    setWindowTitle(tr("%1 Properties").arg(queue));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);

    auto* general = new QWidget(tabs_);
    general->setObjectName("general");
    auto* form = new QFormLayout(general);
    form->addRow(tr("Printer:"), new QLabel(queue, general));
    form->addRow(tr("Driver:"), new QLabel(QString::fromStdString(printer.makeAndModel), general));
    form->addRow(tr("Port:"), new QLabel(QString::fromStdString(PortName(printer)), general));
    value_ = new QSpinBox(general);
    value_->setObjectName("oemUiValue");
    // The range must be set before the value: a spin box stops at 99 by default, so a stored 250
    // would be cut to 99.
    value_->setRange(0, 0x7FFFFFFF);
    if (const auto stored = GetPrinterDriverData(printer.name, kValueName)) {
        int number = 0;
        // Leading digits are enough: "12abc" gives 12. Text without a number, or one too large for
        // an int, leaves the box at 0, and a negative number is raised to 0 by the range.
        if (std::from_chars(stored->data(), stored->data() + stored->size(), number).ec == std::errc())
            value_->setValue(number);
    }
    // The value keeps its stored name; the user reads what it is.
    form->addRow(tr("Printer option:"), value_);
    tabs_->addTab(general, tr("General"));

    if (HasMaintenancePage(printer)) {
        // The factory gets the tab widget as parent and must return a page, since the result is
        // used without a null check.
        QWidget* page = maintenance ? maintenance(queue, tabs_) : new QWidget(tabs_);
        page->setObjectName(QStringLiteral("201"));
        tabs_->addTab(page, tr("Cartridge Maintenance"));
    }

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(buttons);
    auto apply = [this] {
        std::string error;
        if (Apply(&error)) return true;
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
        return false;
    };
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, apply);
    // OK closes the window only once the value is stored; after a failure it stays open with the
    // user's entry intact.
    connect(buttons, &QDialogButtonBox::accepted, this, [this, apply] {
        if (apply()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool PropertiesWindow::Apply(std::string* error) {
    return SetPrinterDriverData(printer_.name, kValueName, std::to_string(value_->value()), error);
}

}  // namespace brisquel::driver::ui

/*
 * Lets the user choose a printer and the job options its queue offers. Run puts the initial choice
 * into the boxes, shows the dialog and reads the boxes back, or returns nothing on Cancel.
 * Changing the printer rebuilds the option rows from a fresh CUPS query, so the rows follow the
 * selected queue.
 */
#include "designer/editor/print/CPrinterSetupDlg.h"

#include <cups/cups.h>

#include <cstdio>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brisquel::designer {
namespace {

struct QueueOption {
    std::string name, defaultValue;
    std::vector<std::string> values;
};

// The job options the queue offers and the values each supports, as the scheduler reports
// them; options with fewer than two values offer no choice and are left out.
std::vector<QueueOption> QueueOptions(const std::string& printer) {
    std::vector<QueueOption> result;
    // The destination and the info copied from it are owned here and freed below. The attributes
    // found belong to `info`, so their values are copied into strings before it goes.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (dest == nullptr) return result;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        for (const char* name : {"media", "print-quality", "print-color-mode", "printer-resolution",
                                 "media-type", "media-source", "sides"}) {
            ipp_attribute_t* supported = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, name);
            if (supported == nullptr || ippGetCount(supported) < 2) continue;
            QueueOption option{name, {}, {}};
            for (int i = 0; i < ippGetCount(supported); ++i) {
                char text[256] = "";
                // Enum and integer values are kept as decimal text, so a value of 4 becomes "4";
                // keywords and names are kept as they are.
                if (ippGetValueTag(supported) == IPP_TAG_ENUM ||
                    ippGetValueTag(supported) == IPP_TAG_INTEGER) {
                    std::snprintf(text, sizeof text, "%d", ippGetInteger(supported, i));
                } else if (const char* s = ippGetString(supported, i, nullptr)) {
                    std::snprintf(text, sizeof text, "%s", s);
                }
                // Values with no text are skipped, so the count from CUPS can be higher than what
                // is kept; hence the second check for two values below.
                if (text[0] != '\0') option.values.emplace_back(text);
            }
            if (ipp_attribute_t* def = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, name)) {
                char text[256] = "";
                ippAttributeString(def, text, sizeof text);
                option.defaultValue = text;
            }
            if (option.values.size() >= 2) result.push_back(std::move(option));
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return result;
}

}  // namespace

CPrinterSetupDlg::CPrinterSetupDlg(spooler::Spooler& spooler, QWidget* parent)
    : QDialog(parent), spooler_(spooler) {
    setWindowTitle("Printer Setup");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    printers_ = new QComboBox(this);
    if (const auto list = spooler_.ListPrinters())
        for (const auto& p : *list) printers_->addItem(QString::fromStdString(p.name));
    top->addRow("&Name:", printers_);
    layout->addLayout(top);
    options_ = new QFormLayout;
    layout->addLayout(options_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the list is filled, so filling it does not query a queue. A new printer
    // starts with no chosen options, since those of the previous one need not exist there.
    connect(printers_, &QComboBox::currentTextChanged, this,
            [this](const QString& name) { FillOptions(name.toStdString(), {}); });
}

void CPrinterSetupDlg::SelectPrinter(const std::string& printer, const CPrinterSettings::Options& options) {
    const QString name = QString::fromStdString(printer);
    // A printer the spooler did not list is added, because setCurrentText on a list box without
    // free entry ignores text it cannot find.
    if (!printer.empty() && printers_->findText(name) < 0) printers_->addItem(name);
    // Without the block a change of printer would first build the rows with defaults and query the
    // queue twice. FillOptions is called directly because no signal comes when the name is already
    // current.
    const QSignalBlocker block(printers_);
    printers_->setCurrentText(name);
    FillOptions(printer, options);
}

void CPrinterSetupDlg::FillOptions(const std::string& printer, const CPrinterSettings::Options& chosen) {
    while (options_->rowCount() > 0) options_->removeRow(0);
    // Removing a row deletes its box, so the pointers kept here would dangle; they have to be
    // dropped before Current can read them.
    optionBoxes_.clear();
    if (printer.empty()) return;
    for (const auto& option : QueueOptions(printer)) {
        auto* box = new QComboBox(this);
        for (const auto& v : option.values) box->addItem(QString::fromStdString(v));
        const auto it = chosen.find(option.name);
        // A chosen value wins over the queue's default. One that the box does not list changes
        // nothing, and the first item stays selected.
        box->setCurrentText(QString::fromStdString(it != chosen.end() ? it->second : option.defaultValue));
        options_->addRow(QString::fromStdString(option.name + ":"), box);
        optionBoxes_.emplace_back(option.name, box);
    }
}

PrinterSetupDialog::Choice CPrinterSetupDlg::Current() const {
    Choice choice{printers_->currentText().toStdString(), {}};
    // Takes in the options that have a row, including those the user never touched, so the choice
    // holds a value for each of them.
    for (const auto& [name, box] : optionBoxes_) choice.options[name] = box->currentText().toStdString();
    return choice;
}

// Can be called again on the same dialog, as SelectPrinter rebuilds the rows before each showing.
std::optional<PrinterSetupDialog::Choice> CPrinterSetupDlg::Run(const Choice& initial) {
    SelectPrinter(initial.printer, initial.options);
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Current();
}

}  // namespace brisquel::designer

#pragma once

#include <QDialog>

#include "designer/editor/print/CPrinterSettings.h"

class QComboBox;
class QFormLayout;

namespace brisquel::designer {

// The Printer Setup window: the scheduler's printers, and for the chosen one each job option
// its queue offers (cupsCopyDestInfo) with the values it supports; the queue's default is
// preselected. GUI thread only.
class CPrinterSetupDlg final : public QDialog, public PrinterSetupDialog {
    Q_OBJECT
public:
    explicit CPrinterSetupDlg(spooler::Spooler& spooler, QWidget* parent = nullptr);

    std::optional<Choice> Run(const Choice& initial) override;
    // What the window shows now.
    Choice Current() const;
    void SelectPrinter(const std::string& printer, const CPrinterSettings::Options& options);

private:
    void FillOptions(const std::string& printer, const CPrinterSettings::Options& chosen);

    spooler::Spooler& spooler_;
    QComboBox* printers_ = nullptr;
    QFormLayout* options_ = nullptr;
    std::vector<std::pair<std::string, QComboBox*>> optionBoxes_;
};

}  // namespace brisquel::designer

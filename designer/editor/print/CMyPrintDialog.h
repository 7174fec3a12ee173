#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "designer/controls/CRealValidate.h"
#include "designer/editor/print/PrintChooser.h"
#include "platform/spooler/Spooler.h"
#include "platform/ui/Prompter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace brisquel::designer {

class CAdjustColorButton;
class CAutoEdit;
class CDrawDoc;

// A gamma must be a positive number: 0 would print the label black.
class CGammaValidate : public CRealValidate {
public:
    QString Validate(QString& text) const override;
};

// The print dialog of interactive printing: the printer (with its status, type, where and
// comment), print to file, copies, and the printer's gamma and saturation with a preview of
// the label adjusted as it will print. The two values are stored in the shown printer's
// profile section when the dialog is confirmed.
class CMyPrintDialog : public QDialog, public PrintChooser {
    Q_OBJECT
public:
    static constexpr int kPreviewSize = 140;
    static constexpr const char* kNoPrinterText =
        "There is no printer to print on. Add the printer to the system, then print again.";

    CMyPrintDialog(CDrawDoc& doc, spooler::Spooler& spooler, ui::Prompter& prompter,
                   QWidget* parent = nullptr);
    ~CMyPrintDialog() override;

    // PrintChooser: Prepare, the modal dialog, Finish.
    std::optional<PrintChoice> Choose(const std::string& initialPrinter) override;
    // Fills the printer list (showing `initialPrinter` when the spooler knows it), renders the
    // preview and reads the shown printer's values.
    void Prepare(const std::string& initialPrinter);
    // The choice after OK (values written, print-to-file path asked for); nothing after Cancel.
    std::optional<PrintChoice> Finish(bool accepted);

    // Runs the printer set-up of a printer (the Properties button).
    std::function<void(const std::string&)> onProperties;

    std::string ShownPrinter() const;
    // The text of a gamma or saturation value as the fields show it.
    static QString FormatValue(double value);

    // OK: refused, with a message, while no printer is shown or a field holds a value its
    // check rejects.
    void accept() override;

private:
    void ShowPrinterDetails();
    void OnFieldChanged(CAutoEdit* field, QSlider* slider, bool gamma);
    void OnSliderAction(QSlider* slider, CAutoEdit* field, int action);
    void RenderPreview();

    CDrawDoc& doc_;
    spooler::Spooler& spooler_;
    ui::Prompter& prompter_;
    std::vector<spooler::PrinterInfo> printers_;
    QComboBox* printerList_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* type_ = nullptr;
    QLabel* where_ = nullptr;
    QLabel* comment_ = nullptr;
    QCheckBox* toFile_ = nullptr;
    QSpinBox* copies_ = nullptr;
    CAdjustColorButton* preview_ = nullptr;
    QSlider* gammaSlider_ = nullptr;
    QSlider* saturationSlider_ = nullptr;
    CAutoEdit* gammaField_ = nullptr;
    CAutoEdit* saturationField_ = nullptr;
    CGammaValidate gammaValidate_;
    CRealValidate saturationValidate_;
};

}  // namespace brisquel::designer

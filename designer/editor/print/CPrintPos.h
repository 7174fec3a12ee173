#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <QDialog>

#include "platform/ui/Prompter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace brisquel::spooler {
class Spooler;
}

namespace brisquel::designer {

class CDrawDoc;
class CNumSpinCtrl;
class CZoomView;
class PrintBackend;
class CPrintPosButton;

// "Calibrate Print Position": the label printer's horizontal and vertical print offsets, in
// millimetres or inches ("Units" 0 or 1), with a ruler per axis showing where the lettered
// marks of the alignment picture will fall. OK stores "XOffset" and "YOffset" in the printer's
// profile section; Cancel leaves the values stored when the dialog opened.
class CPrintPos : public QDialog {
    Q_OBJECT
public:
    static constexpr double kLimitInches = 0.27;
    static constexpr double kStepInches = 0.00375;

    CPrintPos(const std::string& printer, ui::Prompter& prompter, QWidget* parent = nullptr);

    // Reads "Units" (a value other than 0 counts as inches) and the stored offsets; false
    // (after "Error, No printer selected") when there is no label printer.
    bool Prepare();
    int Run();

    // The stored form of an offset in inches: 27000 is none; rounded to the nearest unit.
    static std::uint32_t EncodeOffset(double inches);
    static double DecodeOffset(std::uint32_t stored);

    // What the alignment print needs: the view that prints, the printer's backend, the
    // spooler that tells the job's state, and the folder of the alignment pictures. Without
    // them the print button stays disabled.
    void SetPrinting(CZoomView& view, CDrawDoc& doc, PrintBackend& backend, spooler::Spooler& spooler,
                     std::filesystem::path pictureFolder);
    // Prints the two alignment pictures with the offsets reset, asking to put the disc back
    // between them; false when a job failed ("Error printing alignment image").
    bool PrintAlignment();
    // How often the job's state is read while waiting.
    int pollMilliseconds = 250;

    void accept() override;
    void reject() override;

private:
    void LoadOffsets();
    double FieldInches(const CNumSpinCtrl* spin) const;
    void StoreOffsets(std::uint32_t x, std::uint32_t y);
    // Prints one picture and waits for its job to leave the queue; false on a failed job.
    bool PrintAndWait(const std::string& picture);
    void SetBusy(bool busy);

    std::string printer_;
    ui::Prompter& prompter_;
    std::uint32_t units_ = 1;
    std::uint32_t openedX_ = 27000, openedY_ = 27000;
    QLabel* printerName_ = nullptr;
    QLineEdit* xField_ = nullptr;
    QLineEdit* yField_ = nullptr;
    CNumSpinCtrl* xSpin_ = nullptr;
    CNumSpinCtrl* ySpin_ = nullptr;
    QLabel* xUnit_ = nullptr;
    QLabel* yUnit_ = nullptr;
    CPrintPosButton* xRuler_ = nullptr;
    CPrintPosButton* yRuler_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* print_ = nullptr;
    CZoomView* view_ = nullptr;
    CDrawDoc* doc_ = nullptr;
    PrintBackend* backend_ = nullptr;
    spooler::Spooler* spooler_ = nullptr;
    std::filesystem::path pictureFolder_;
    bool waiting_ = false;
    bool givenUp_ = false;
};

}  // namespace brisquel::designer

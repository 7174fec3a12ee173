/*
 * Lets the user set a label printer's X and Y print offsets and print alignment pictures to find
 * them. An offset has three forms: a whole number in the printer's profile section, inches in the
 * code, and inches or millimetres in the fields. Prepare must run before the dialog shows, since
 * it settles the unit, fills the fields and notes the values that Cancel puts back. A change of
 * field text moves that axis's ruler, and OK encodes both fields into the profile. The alignment
 * print waits in a nested event loop, so the dialog still takes clicks meanwhile.
 */
#include "designer/editor/print/CPrintPos.h"

#include <algorithm>
#include <cmath>

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/ControlId.h"
#include "designer/editor/print/CPrintPosButton.h"
#include "designer/editor/print/CPrinterSettings.h"
#include "designer/editor/print/CZoomView.h"
#include "platform/settings/Key.h"
#include "platform/spooler/Spooler.h"

namespace brisquel::designer {
namespace {

constexpr double kMillimetresPerInch = 25.4;
// Zero offset in stored form: (0 + 0.27) * 100000 = 27000, the middle of the range 0 to 54000. It
// also replaces a missing profile entry.
constexpr std::uint32_t kNoOffset = 27000;

settings::Key PrinterSection(const std::string& printer) {
    return settings::Key(settings::Hive::User,
                         std::string(kProfileRoot) + CPrinterSettings::GetSectionName(printer));
}

}  // namespace

CPrintPos::CPrintPos(const std::string& printer, ui::Prompter& prompter, QWidget* parent)
    : QDialog(parent), printer_(printer), prompter_(prompter) {
    setWindowTitle(QStringLiteral("Calibrate Print Position"));
    auto* grid = new QGridLayout(this);
    printerName_ = new QLabel(this);
    SetControlId(printerName_, 1102);
    grid->addWidget(printerName_, 0, 0, 1, 2);

    // Builds one axis group and hands its widgets to the members through the reference parameters.
    // The argument `row` is used as the grid's column, so the two groups sit side by side.
    auto axis = [this, grid](const QString& title, int row, int fieldId, int spinId, int unitId, int rulerId,
                             QLineEdit*& field, CNumSpinCtrl*& spin, QLabel*& unit, CPrintPosButton*& ruler) {
        auto* box = new QGroupBox(title, this);
        auto* layout = new QGridLayout(box);
        field = new QLineEdit(box);
        SetControlId(field, fieldId);
        spin = new CNumSpinCtrl(box);
        SetControlId(spin, spinId);
        spin->SetBuddy(field);
        spin->SetTrimTrailingZeros(true);
        unit = new QLabel(box);
        SetControlId(unit, unitId);
        ruler = new CPrintPosButton(box);
        SetControlId(ruler, rulerId);
        ruler->setMinimumSize(160, 160);
        layout->addWidget(field, 0, 0);
        layout->addWidget(spin, 0, 1);
        layout->addWidget(unit, 0, 2);
        layout->addWidget(ruler, 1, 0, 1, 3);
        grid->addWidget(box, 1, row);
    };
    axis(QStringLiteral("X Axis"), 0, 1100, 1260, 1258, 1117, xField_, xSpin_, xUnit_, xRuler_);
    axis(QStringLiteral("Y Axis"), 1, 1101, 1261, 1259, 1119, yField_, ySpin_, yUnit_, yRuler_);
    xRuler_->SetHorizontal(true);
    ySpin_->SetReverse(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    SetControlId(cancel_, 2);
    print_ = buttons->addButton(QStringLiteral("Print Alignment Image"), QDialogButtonBox::ActionRole);
    SetControlId(print_, 1095);
    print_->setEnabled(false);
    connect(print_, &QPushButton::clicked, this, [this] { PrintAlignment(); });
    grid->addWidget(buttons, 2, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrintPos::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPrintPos::reject);
    // textChanged fires for text set by code as well as for typing, so a value the spin control
    // writes into the field moves the ruler too.
    connect(xField_, &QLineEdit::textChanged, this,
            [this] { xRuler_->SetOffset(static_cast<float>(FieldInches(xSpin_))); });
    connect(yField_, &QLineEdit::textChanged, this,
            [this] { yRuler_->SetOffset(static_cast<float>(FieldInches(ySpin_))); });
}

// Shifts -0.27..0.27 inch up to 0..54000 so that it fits an unsigned number; input beyond the
// limits is clamped first. One step of 0.00375 inch gives 27375, and -0.27 gives 0.
std::uint32_t CPrintPos::EncodeOffset(double inches) {
    // Rounded: 0.00375 inch in binary is a hair short, and truncating made 27374 of it.
    const double clamped = std::clamp(inches, -kLimitInches, kLimitInches);
    return static_cast<std::uint32_t>(std::lround((clamped + kLimitInches) * 100000.0));
}

// Inverse of EncodeOffset: 27375 gives 0.00375. Nothing is clamped here, so a stored number above
// 54000 decodes to more than the limit.
double CPrintPos::DecodeOffset(std::uint32_t stored) {
    return stored / 100000.0 - kLimitInches;
}

bool CPrintPos::Prepare() {
    if (printer_.empty()) {
        prompter_.Ok("Error, No printer selected", "Calibrate Print Position");
        return false;
    }
    printerName_->setText(QString::fromStdString(printer_));
    const settings::Key settings(settings::Hive::User, std::string(kProfileRoot) + "Settings");
    // A missing entry counts as inches. units_ has to be settled before LoadOffsets and
    // FieldInches run, because both convert by it.
    units_ = settings.GetDword("Units").value_or(1) == 0 ? 0 : 1;
    const double scale = units_ == 0 ? kMillimetresPerInch : 1.0;
    for (CNumSpinCtrl* spin : {xSpin_, ySpin_}) {
        spin->SetDecimalPlaces(units_ == 0 ? 3 : 5);
        // The range is in place before LoadOffsets sets the positions. In millimetres the limits
        // become 6.858 either way and the step 0.09525.
        spin->SetRangeAndDelta(-kLimitInches * scale, kLimitInches * scale, kStepInches * scale);
    }
    for (QLabel* unit : {xUnit_, yUnit_})
        unit->setText(units_ == 0 ? QStringLiteral("mm") : QStringLiteral("inches"));
    const settings::Key section = PrinterSection(printer_);
    // Read before an alignment print can overwrite the section with 27000; reject compares with
    // these values and restores them.
    openedX_ = section.GetDword("XOffset").value_or(kNoOffset);
    openedY_ = section.GetDword("YOffset").value_or(kNoOffset);
    LoadOffsets();
    return true;
}

// Reads the section afresh instead of using openedX_ and openedY_, because PrintAlignment also
// calls it after resetting the stored values, when the fields have to show 0.
void CPrintPos::LoadOffsets() {
    const settings::Key section = PrinterSection(printer_);
    const double scale = units_ == 0 ? kMillimetresPerInch : 1.0;
    xSpin_->SetPos(DecodeOffset(section.GetDword("XOffset").value_or(kNoOffset)) * scale);
    ySpin_->SetPos(DecodeOffset(section.GetDword("YOffset").value_or(kNoOffset)) * scale);
}

double CPrintPos::FieldInches(const CNumSpinCtrl* spin) const {
    return units_ == 0 ? spin->GetPos() / kMillimetresPerInch : spin->GetPos();
}

void CPrintPos::StoreOffsets(std::uint32_t x, std::uint32_t y) {
    settings::Key section = PrinterSection(printer_);
    section.SetDword("XOffset", x);
    section.SetDword("YOffset", y);
}

void CPrintPos::SetPrinting(CZoomView& view, CDrawDoc& doc, PrintBackend& backend, spooler::Spooler& spooler,
                            std::filesystem::path pictureFolder) {
    // Plain pointers to objects the dialog does not own, so they must outlive it. PrintAlignment
    // takes a non-null view_ as the sign that the others are set too.
    view_ = &view;
    doc_ = &doc;
    backend_ = &backend;
    spooler_ = &spooler;
    pictureFolder_ = std::move(pictureFolder);
    print_->setEnabled(true);
}

// The nested loop in PrintAndWait keeps delivering clicks, so OK must not close the dialog and the
// print button must not start a second wait inside the first.
void CPrintPos::SetBusy(bool busy) {
    // Cancel stays usable while waiting: it gives up the wait and closes.
    ok_->setEnabled(!busy);
    print_->setEnabled(!busy);
    print_->setText(busy ? QStringLiteral("Printing...") : QStringLiteral("Print Alignment Image"));
}

bool CPrintPos::PrintAlignment() {
    if (view_ == nullptr) return false;
    SetBusy(true);
    // The reset stays in the profile after printing, until OK writes the fields or Cancel restores
    // the opened values.
    StoreOffsets(kNoOffset, kNoOffset);
    LoadOffsets();
    const char* first = doc_->IsPrinterTemplate() ? "printpos1.jpg" : "printpos3.jpg";
    bool ok = PrintAndWait(first);
    // A wait ended by Cancel leaves ok true, so givenUp_ is tested as well; otherwise the closing
    // dialog would still ask for the disc and print again.
    if (ok && !givenUp_) {
        prompter_.Ok(
            "Please place disc back into left\r\nbasket with arrow pointing out.\r\nClick OK to continue.",
            "Calibrate Print Position", ui::PromptIcon::Information);
        ok = PrintAndWait("printpos2.jpg");
    }
    if (!ok && !givenUp_) prompter_.Ok("Error printing alignment image", "Calibrate Print Position");
    SetBusy(false);
    return ok;
}

// Holds its caller in a local event loop while a timer asks the spooler about the job. The handler
// refers to locals of this call, which works because timer and loop end with it.
bool CPrintPos::PrintAndWait(const std::string& picture) {
    if (givenUp_) return false;
    const int job = view_->PrintLabel((pictureFolder_ / picture).string(), printer_, true, *backend_);
    if (job <= 0) return true;  // nothing was queued: nothing to wait for
    bool ok = true;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(pollMilliseconds);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        // reject cannot leave this loop itself, so it sets the flag and the next tick quits. Until
        // then the dialog's own exec cannot return.
        if (givenUp_) return loop.quit();
        spooler::JobInfo info;
        switch (spooler_->GetJob(job, &info)) {
            // A finished job can vanish between two ticks, so an unknown job counts as success.
            case spooler::JobLookup::Unknown:  // left the queue
                return loop.quit();
            case spooler::JobLookup::Unreachable:
                ok = false;
                return loop.quit();
            case spooler::JobLookup::Found:
                if (info.state == spooler::JobState::Completed) return loop.quit();
                if (info.state == spooler::JobState::Stopped || info.state == spooler::JobState::Canceled ||
                    info.state == spooler::JobState::Aborted) {
                    ok = false;
                    return loop.quit();
                }
                // A job in any other state is still on its way; the next tick looks again.
                return;
        }
    });
    waiting_ = true;
    timer.start();
    loop.exec();
    waiting_ = false;
    return ok;
}

void CPrintPos::accept() {
    StoreOffsets(EncodeOffset(FieldInches(xSpin_)), EncodeOffset(FieldInches(ySpin_)));
    QDialog::accept();
}

void CPrintPos::reject() {
    givenUp_ = true;  // ends a wait for an alignment job
    // An alignment print resets the stored offsets; cancelling puts back what was there.
    const settings::Key section = PrinterSection(printer_);
    // Writes only on a difference: with 27375 at opening and 27000 after an alignment print, 27375
    // goes back, while a cancel without a print leaves even missing entries missing.
    if (section.GetDword("XOffset").value_or(kNoOffset) != openedX_ ||
        section.GetDword("YOffset").value_or(kNoOffset) != openedY_)
        StoreOffsets(openedX_, openedY_);
    QDialog::reject();
}

// Without a printer no window opens, and the caller sees the same result as for Cancel.
int CPrintPos::Run() {
    if (!Prepare()) return QDialog::Rejected;
    return exec();
}

}  // namespace brisquel::designer

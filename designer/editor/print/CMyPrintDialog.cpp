/*
 * Runs the modal print dialog and turns it into a PrintChoice. Choose calls Prepare, which fills
 * the widgets from the spooler, the document and the printer's stored settings, then exec, then
 * Finish, which reads the widgets and stores gamma and saturation. The text fields are the master
 * copy of those two values: a slider action writes its field, and the field's change handler
 * updates both the slider and the preview. The dialog keeps references to the document, spooler
 * and prompter, so these must outlive it.
 */
#include "designer/editor/print/CMyPrintDialog.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "designer/controls/CAutoEdit.h"
#include "designer/controls/ControlId.h"
#include "designer/document/DrawDoc.h"
#include "designer/editor/print/CAdjustColorButton.h"
#include "designer/editor/print/CPrinterSettings.h"
#include "platform/settings/Key.h"

namespace brisquel::designer {
namespace {

// Slider positions are hundredths of the value, so the sliders cover 0.05 to 3.00. A field can
// hold a value outside that.
constexpr int kSliderMin = 5;
constexpr int kSliderMax = 300;

// Gamma and saturation are kept per user and per printer, as the section name is made from the
// printer's name.
settings::Key PrinterSection(const std::string& printer) {
    return settings::Key(settings::Hive::User,
                         std::string(kProfileRoot) + CPrinterSettings::GetSectionName(printer));
}

// Empty or unreadable text counts as 0, so a half-typed field gives the preview a number and
// CGammaValidate something to refuse.
double ValueOf(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

// A printer that refuses jobs says so whatever its state is; a state without a case of its own
// shows as ready.
QString StatusText(const spooler::PrinterInfo& info) {
    if (!info.acceptingJobs) return QStringLiteral("Not accepting jobs");
    switch (info.state) {
        case 4:
            return QStringLiteral("Printing");
        case 5:
            return QStringLiteral("Stopped");
        default:
            return QStringLiteral("Ready");
    }
}

}  // namespace

QString CGammaValidate::Validate(QString& text) const {
    // The base check goes first and its message wins. It takes the text by reference, so the value
    // tested here is the one it leaves behind.
    QString error = CRealValidate::Validate(text);
    if (error.isEmpty() && ValueOf(text) <= 0.0) error = QStringLiteral("The gamma must be greater than 0.");
    return error;
}

CMyPrintDialog::CMyPrintDialog(CDrawDoc& doc, spooler::Spooler& spooler, ui::Prompter& prompter,
                               QWidget* parent)
    : QDialog(parent), doc_(doc), spooler_(spooler), prompter_(prompter) {
    setWindowTitle(QStringLiteral("Print"));
    auto* grid = new QGridLayout(this);

    auto* printerBox = new QGroupBox(QStringLiteral("Printer"), this);
    SetControlId(printerBox, 1075);
    grid->addWidget(printerBox, 0, 0, 1, 3);
    auto* form = new QFormLayout(printerBox);
    printerList_ = new QComboBox(this);
    SetControlId(printerList_, 1139);
    auto* properties = new QPushButton(QStringLiteral("&Properties"), this);
    SetControlId(properties, 1025);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(printerList_, 1);
    nameRow->addWidget(properties);
    // The label's mnemonic takes the keyboard to the list; without a buddy it would show "&".
    auto* nameLabel = new QLabel(QStringLiteral("&Name:"), this);
    nameLabel->setBuddy(printerList_);
    form->addRow(nameLabel, nameRow);
    status_ = new QLabel(this);
    type_ = new QLabel(this);
    where_ = new QLabel(this);
    comment_ = new QLabel(this);
    form->addRow(QStringLiteral("Status:"), status_);
    form->addRow(QStringLiteral("Type:"), type_);
    form->addRow(QStringLiteral("Where:"), where_);
    form->addRow(QStringLiteral("Comment:"), comment_);
    toFile_ = new QCheckBox(QStringLiteral("Print to fi&le"), this);
    SetControlId(toFile_, 1040);
    form->addRow(QString(), toFile_);

    preview_ = new CAdjustColorButton(this);
    SetControlId(preview_, 1168);
    preview_->setFixedSize(kPreviewSize, kPreviewSize);
    grid->addWidget(preview_, 1, 0, 3, 1);

    auto makeField = [this](int id) {
        auto* field = new CAutoEdit(this);
        SetControlId(field, id);
        // Four characters are enough for what the sliders write, "0.05" to "3.00". The character
        // set below has no minus sign.
        field->SetTextLimit(4);
        field->SetValidChars(QStringLiteral(".0123456789"));
        field->setMaximumWidth(60);
        return field;
    };
    auto makeSlider = [this](int id) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        SetControlId(slider, id);
        slider->setRange(kSliderMin, kSliderMax);
        // The same amounts as in OnSliderAction, which decides where a step really ends; change
        // them together.
        slider->setSingleStep(5);
        slider->setPageStep(20);
        return slider;
    };
    gammaSlider_ = makeSlider(1162);
    gammaField_ = makeField(1163);
    gammaField_->SetValidator(&gammaValidate_);
    gammaField_->SetDefaultText(QStringLiteral("1.0"));
    saturationSlider_ = makeSlider(1160);
    saturationField_ = makeField(1165);
    saturationField_->SetValidator(&saturationValidate_);
    saturationField_->SetDefaultText(QStringLiteral("0"));
    grid->addWidget(new QLabel(QStringLiteral("Gamma:"), this), 1, 1);
    auto* gammaRow = new QHBoxLayout;
    gammaRow->addWidget(gammaSlider_, 1);
    gammaRow->addWidget(gammaField_);
    grid->addLayout(gammaRow, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Saturation:"), this), 2, 1);
    auto* saturationRow = new QHBoxLayout;
    saturationRow->addWidget(saturationSlider_, 1);
    saturationRow->addWidget(saturationField_);
    grid->addLayout(saturationRow, 2, 2);

    auto* copiesBox = new QGroupBox(QStringLiteral("Copies"), this);
    SetControlId(copiesBox, 1073);
    auto* copiesForm = new QFormLayout(copiesBox);
    copies_ = new QSpinBox(this);
    SetControlId(copies_, 1154);
    copies_->setRange(1, 9999);
    copiesForm->addRow(QStringLiteral("Number of &copies:"), copies_);
    grid->addWidget(copiesBox, 3, 1, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    grid->addWidget(buttons, 4, 0, 1, 3);
    // QDialog::accept is virtual, so OK ends up in this class's accept with its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Choosing another printer refreshes only the details. The connections come last, so nothing
    // set up above runs a handler.
    connect(printerList_, &QComboBox::currentIndexChanged, this, [this] { ShowPrinterDetails(); });
    connect(properties, &QPushButton::clicked, this, [this] {
        if (onProperties && !ShownPrinter().empty()) onProperties(ShownPrinter());
    });
    // textChanged is emitted for setText as well as for typing, so stored values and slider moves
    // reach the preview by this same path.
    connect(gammaField_, &QLineEdit::textChanged, this,
            [this] { OnFieldChanged(gammaField_, gammaSlider_, true); });
    connect(saturationField_, &QLineEdit::textChanged, this,
            [this] { OnFieldChanged(saturationField_, saturationSlider_, false); });
    // actionTriggered reports the user's actions and not setValue, so OnFieldChanged can move the
    // slider without coming back here.
    connect(gammaSlider_, &QSlider::actionTriggered, this,
            [this](int action) { OnSliderAction(gammaSlider_, gammaField_, action); });
    connect(saturationSlider_, &QSlider::actionTriggered, this,
            [this](int action) { OnSliderAction(saturationSlider_, saturationField_, action); });
}

CMyPrintDialog::~CMyPrintDialog() = default;

QString CMyPrintDialog::FormatValue(double value) {
    return QString::asprintf("%1.2f", value);
}

std::string CMyPrintDialog::ShownPrinter() const {
    // Empty when the list has no printers, which the callers take as "no printer".
    return printerList_->currentText().toStdString();
}

void CMyPrintDialog::Prepare(const std::string& initialPrinter) {
    // A failed query is treated like an empty list: the dialog still opens, and accept refuses OK.
    printers_ = spooler_.ListPrinters().value_or(std::vector<spooler::PrinterInfo>{});
    // Clearing and filling the list would change the current index and run ShowPrinterDetails on
    // the way; blocked, it runs once, below, for the final choice.
    printerList_->blockSignals(true);
    printerList_->clear();
    for (const auto& printer : printers_) printerList_->addItem(QString::fromStdString(printer.name));
    const int shown = printerList_->findText(QString::fromStdString(initialPrinter));
    // An unknown initial printer falls back to the first entry. In an empty list the index stays
    // -1.
    printerList_->setCurrentIndex(shown >= 0 ? shown : 0);
    printerList_->blockSignals(false);
    ShowPrinterDetails();
    RenderPreview();
    // The values of the printer shown first; switching printers later does not reload them.
    const settings::Key section = PrinterSection(ShownPrinter());
    // A missing value shows as "1.00", an unreadable one as "0.00", which accept then refuses for
    // the gamma.
    gammaField_->setText(
        FormatValue(ValueOf(QString::fromStdString(section.GetString("Gamma").value_or("1.0")))));
    saturationField_->setText(
        FormatValue(ValueOf(QString::fromStdString(section.GetString("Saturation").value_or("1.0")))));
}

void CMyPrintDialog::ShowPrinterDetails() {
    const int index = printerList_->currentIndex();
    // The list's index is also the index into printers_, since Prepare fills the list in that
    // order. It is -1 for an empty list, and the details are then blank.
    if (index < 0 || index >= static_cast<int>(printers_.size())) {
        for (QLabel* label : {status_, type_, where_, comment_}) label->clear();
        return;
    }
    const spooler::PrinterInfo& info = printers_[static_cast<std::size_t>(index)];
    status_->setText(StatusText(info));
    type_->setText(QString::fromStdString(info.makeAndModel));
    where_->setText(QString::fromStdString(info.deviceUri));
    comment_->setText(QString::fromStdString(info.serverName));
}

void CMyPrintDialog::RenderPreview() {
    const CTemplateFile* page = doc_.GetTemplate();
    // Without a template or with an empty page the preview keeps the picture it had; this also
    // keeps the divisions below from dividing by zero.
    if (page == nullptr || page->pageWidth <= 0 || page->pageHeight <= 0) return;
    const QImage rendered = doc_.RenderToBitmap(300, 300, true, true);
    const double w = page->pageWidth, h = page->pageHeight;
    // The longer side fills the preview and the other keeps the proportion: a 4 by 6 page becomes
    // 93.3 by 140. A square page takes the second branch and fills both.
    QSizeF fitted =
        w < h ? QSizeF(w / (h / kPreviewSize), kPreviewSize) : QSizeF(kPreviewSize, h / (w / kPreviewSize));
    // In the screen's own pixels, so that a scaled screen shows the label sharp.
    const qreal ratio = devicePixelRatioF();
    // With a ratio of 2, that 93.3 by 140 becomes 186 by 280 pixels, the fraction being cut off.
    QImage picture(static_cast<int>(fitted.width() * ratio), static_cast<int>(fitted.height() * ratio),
                   QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(QPointF(0, 0), fitted * ratio), rendered);
    painter.end();
    // Set only after painting: a painter on an image with a ratio scales its coordinates, and the
    // target rectangle above is already multiplied.
    picture.setDevicePixelRatio(ratio);
    preview_->SetPicture(std::move(picture));
}

void CMyPrintDialog::OnFieldChanged(CAutoEdit* field, QSlider* slider, bool gamma) {
    const double value = ValueOf(field->text());
    // setValue holds the slider inside its range while the preview gets the typed value: 4.5 puts
    // the thumb at 300 but previews 4.5. Blocking the signals keeps this from being reported as a
    // slider change.
    slider->blockSignals(true);
    // Truncated, with a hair of slack so that a typed 2.01 (200.999... in binary) lands on 201.
    slider->setValue(static_cast<int>(std::trunc(value * 100.0 + 1e-9)));
    slider->blockSignals(false);
    (gamma ? preview_->gamma : preview_->saturation) = value;
    preview_->update();
}

// Runs while value() is still the old position and Qt has already moved sliderPosition() by its
// own rule. The position set at the end replaces Qt's before it becomes the value.
void CMyPrintDialog::OnSliderAction(QSlider* slider, CAutoEdit* field, int action) {
    const int min = slider->minimum(), max = slider->maximum(), pos = slider->value();
    int value = pos;
    switch (action) {
        case QAbstractSlider::SliderToMinimum:
            value = min;
            break;
        case QAbstractSlider::SliderToMaximum:
            value = max;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            // A line step moves 5 but needs 10 of room: 15 goes to 10, while 14 stays. The ends
            // are therefore reached with Home, End or the thumb, not by stepping.
            value = pos - 10 >= min ? pos - 5 : pos;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            value = pos + 10 <= max ? pos + 5 : pos;
            break;
        case QAbstractSlider::SliderPageStepSub:
            // A page step moves 20 but needs 100 of room: 105 goes to 85, while 104 stays.
            // Upwards, 200 goes to 220 and 201 stays.
            value = pos - 100 >= min ? pos - 20 : pos;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            value = pos + 100 <= max ? pos + 20 : pos;
            break;
        case QAbstractSlider::SliderMove:
            // For a drag, Qt's own position is the wanted one.
            value = slider->sliderPosition();
            break;
        default:
            return;
    }
    slider->setSliderPosition(value);
    // The new text runs OnFieldChanged, which sets the slider from it again. Two decimals carry a
    // position exactly, so 201 goes out as "2.01" and comes back as 201, and the thumb does not
    // jump.
    field->setText(FormatValue(value / 100.0));
}

void CMyPrintDialog::accept() {
    if (ShownPrinter().empty()) {
        // Nothing to print on: the dialog stays, so that one can be added and chosen.
        prompter_.Ok(kNoPrinterText, "Print");
        return;
    }
    // Gamma is checked first, and the first field that fails ends the attempt with its text
    // selected for retyping. Reaching the end means both fields passed.
    for (auto [field, check] : {std::pair<CAutoEdit*, const CEditValidate*>{gammaField_, &gammaValidate_},
                                {saturationField_, &saturationValidate_}}) {
        // Validate may rewrite the text it is given, so it works on a copy, and the field is
        // changed only when the check passes with a different text.
        QString text = field->text();
        if (const QString error = check->Validate(text); !error.isEmpty()) {
            prompter_.Ok(error.toStdString(), "Print");
            field->setFocus();
            field->selectAll();
            return;
        }
        if (text != field->text()) field->setText(text);
    }
    QDialog::accept();
}

std::optional<PrintChoice> CMyPrintDialog::Finish(bool accepted) {
    // Also covers a caller that passes true without going through accept, as Finish needs a
    // printer name for the settings section.
    if (!accepted || ShownPrinter().empty()) return std::nullopt;
    PrintChoice choice;
    choice.printer = ShownPrinter();
    choice.copies = copies_->value();
    if (toFile_->isChecked()) {
        ui::FileRequest request;
        request.caption = "Print to File";
        request.defaultExtension = ".prn";
        request.filter = "Printer Files (*.prn)|*.prn|All Files (*.*)|*.*|";
        const auto path = prompter_.SaveFile(request);
        // Cancelling the file prompt cancels the whole print, and since it comes before the writes
        // below, the stored values stay as they were.
        if (!path) return std::nullopt;
        choice.outputFile = *path;
    }
    // Only a confirmed dialog changes the printer's stored values.
    settings::Key section = PrinterSection(choice.printer);
    // The fields' text is stored as it stands, under the printer shown now. After a switch of
    // printer, the values loaded for the first one go to the new one unless they were edited.
    section.SetString("Gamma", gammaField_->text().toStdString());
    section.SetString("Saturation", saturationField_->text().toStdString());
    return choice;
}

std::optional<PrintChoice> CMyPrintDialog::Choose(const std::string& initialPrinter) {
    // Has to come before exec, since the constructor leaves the printer list and the preview
    // empty.
    Prepare(initialPrinter);
    return Finish(exec() == QDialog::Accepted);
}

}  // namespace brisquel::designer

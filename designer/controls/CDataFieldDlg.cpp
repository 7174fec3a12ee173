/*
 * Builds the form for one data field and keeps a DATAFIELD in step with its controls. The
 * constructor creates the widgets, lays them out and connects handlers that parse each edit and
 * store the result in field. InitControls does the reverse, copying field into the controls, and
 * runs at the first show unless a caller ran it earlier. The initialising_ flag separates the two
 * directions: it is true from construction until InitControls ends, and the change handlers store
 * nothing while it is set. The chosen kind decides which option controls and whether OK are
 * enabled.
 */
#include "designer/controls/CDataFieldDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <limits>

#include "common/ShellFolder.h"
#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/ControlId.h"
#include "jobmanager/shared/CFileDialogEx.h"

namespace brisquel::designer {

namespace {

// The parent given to the constructor owns the widget, so callers keep plain pointers and delete
// nothing.
template <typename T>
T* Make(QWidget* parent, int id) {
    auto* widget = new T(parent);
    SetControlId(widget, id);
    return widget;
}

// For widgets whose constructor takes the text before the parent, such as buttons and check boxes.
template <typename T>
T* Make(QWidget* parent, int id, const QString& text) {
    auto* widget = new T(text, parent);
    SetControlId(widget, id);
    return widget;
}

}  // namespace

// Stops at the first character that is not 0 to 9, so " 12a3" gives 12 and "-5" gives 0, as a sign
// is not a digit.
std::uint64_t ParseDecimalU64(const QString& text) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i].unicode() - u'0');
        // Tests before multiplying, because unsigned arithmetic would wrap silently. With value
        // 1844674407370955161, digit 5 passes and gives exactly kMax, while digit 6 lowers the
        // limit to 1844674407370955160 and returns kMax early.
        if (value > (kMax - digit) / 10) return kMax;
        value = value * 10 + digit;
    }
    return value;
}

// Parses in 64 bits first and narrows afterwards, so 4294967296 becomes 4294967295 instead of
// wrapping to 0.
std::uint32_t ParseDecimalU32(const QString& text) {
    const std::uint64_t value = ParseDecimalU64(text);
    return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(value);
}

CDataFieldDlg::CDataFieldDlg(QWidget* parent)
    : CToolTipDialog(parent), field(NewDataField(TheDataFieldList())) {
    setWindowTitle(QStringLiteral("Data Field"));
    chooseFile = [](QWidget* owner, const QString& folder) {
        appshared::CFileDialogEx dialog(0, true, QStringLiteral(".*"), QString(), 0,
                                        QStringLiteral("Data file (*.*)|*.*|"), owner);
        dialog.setDirectory(folder);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().front();
    };

    auto* grid = new QGridLayout(this);
    label_ = Make<QLineEdit>(this, 1137);
    grid->addWidget(new QLabel(QStringLiteral("Field Label:"), this), 0, 0);
    grid->addWidget(label_, 0, 1, 1, 4);

    kinds_ = new QButtonGroup(this);
    // The position in this table becomes the button's id in the group, and OnKindChosen stores
    // that id as field.kind. The order must therefore match the DFT_ constants; a new kind also
    // needs the array size and the loop limit raised.
    const struct {
        int id;
        const char* text;
    } radios[] = {{1201, "Year"}, {1203, "Month"},         {1205, "Day"},      {1207, "Time"},
                  {1212, "Disc"}, {1213, "Serial Number"}, {1214, "Data File"}};
    QRadioButton* radio[7];
    for (int kind = 0; kind < 7; ++kind) {
        radio[kind] = Make<QRadioButton>(this, radios[kind].id, QString::fromUtf8(radios[kind].text));
        kinds_->addButton(radio[kind], kind);
    }
    twoDigit_ = Make<QCheckBox>(this, 1142, QStringLiteral("Two digit"));
    monthNames_ = Make<QCheckBox>(this, 1143, QStringLiteral("Names"));
    dayNames_ = Make<QCheckBox>(this, 1144, QStringLiteral("Names"));
    hours24_ = Make<QCheckBox>(this, 1141, QStringLiteral("24 hours"));
    seconds_ = Make<QCheckBox>(this, 1147, QStringLiteral("Seconds"));
    discNumber_ = NumberEdit(1145);
    discCount_ = NumberEdit(1146);
    serial_ = NumberEdit(1122);
    serialStep_ = NumberEdit(1121);
    serialStepSpin_ = Make<CNumSpinCtrl>(this, 1123);
    dataFile_ = Make<QLineEdit>(this, 1125);
    browse_ = Make<QPushButton>(this, 1126, QStringLiteral("Browse"));
    delimiter_ = Make<QComboBox>(this, 1127);
    delimiter_->addItems(
        {QStringLiteral("Line"), QStringLiteral("Comma(,)"), QStringLiteral("Semi-Colon(;)")});
    dataIndex_ = NumberEdit(1131);
    dataIndexSpin_ = Make<CNumSpinCtrl>(this, 1133);
    dataStep_ = NumberEdit(1124);
    dataStepSpin_ = Make<CNumSpinCtrl>(this, 1129);

    // Row 0 holds the label. The row++ sits on the last widget of each grid line, so a widget
    // added to a line must go before it.
    int row = 1;
    grid->addWidget(radio[0], row, 0);
    grid->addWidget(twoDigit_, row++, 1);
    grid->addWidget(radio[1], row, 0);
    grid->addWidget(monthNames_, row++, 1);
    grid->addWidget(radio[2], row, 0);
    grid->addWidget(dayNames_, row++, 1);
    grid->addWidget(radio[3], row, 0);
    grid->addWidget(hours24_, row, 1);
    grid->addWidget(seconds_, row++, 2);
    grid->addWidget(radio[4], row, 0);
    grid->addWidget(discNumber_, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("of"), this), row, 2);
    grid->addWidget(discCount_, row++, 3);
    grid->addWidget(radio[5], row, 0);
    grid->addWidget(serial_, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Increment by:"), this), row, 1);
    grid->addWidget(serialStep_, row, 2);
    grid->addWidget(serialStepSpin_, row++, 3);
    grid->addWidget(radio[6], row, 0);
    grid->addWidget(dataFile_, row, 1, 1, 3);
    grid->addWidget(browse_, row++, 4);
    grid->addWidget(new QLabel(QStringLiteral("Delimiter:"), this), row, 1);
    grid->addWidget(delimiter_, row++, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Start Index:"), this), row, 1);
    grid->addWidget(dataIndex_, row, 2);
    grid->addWidget(dataIndexSpin_, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Increment by:"), this), row, 1);
    grid->addWidget(dataStep_, row, 2);
    grid->addWidget(dataStepSpin_, row++, 3);
    ok_ = Make<QPushButton>(this, 1, QStringLiteral("OK"));
    ok_->setDefault(true);
    auto* cancel = Make<QPushButton>(this, 2, QStringLiteral("Cancel"));
    grid->addWidget(ok_, row, 3);
    grid->addWidget(cancel, row, 4);

    serialStepSpin_->SetBuddy(serialStep_);
    serialStepSpin_->SetRangeAndDelta(1, 0x7FFFFFFF, 1);
    dataIndexSpin_->SetBuddy(dataIndex_);
    dataIndexSpin_->SetRangeAndDelta(0, 9999, 1);
    dataStepSpin_->SetBuddy(dataStep_);
    dataStepSpin_->SetRangeAndDelta(1, 9999, 1);
    for (CNumSpinCtrl* spin : {serialStepSpin_, dataIndexSpin_, dataStepSpin_}) spin->SetDecimalPlaces(0);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse_, &QPushButton::clicked, this, &CDataFieldDlg::OnBrowse);
    // idClicked comes from clicks and not from setChecked, so filling the controls in InitControls
    // does not run OnKindChosen, which has no initialising_ check of its own.
    connect(kinds_, &QButtonGroup::idClicked, this, &CDataFieldDlg::OnKindChosen);

    // Ties a check box to one bool of field through a member pointer. toggled also fires for
    // setChecked, hence the test of initialising_.
    const auto flag = [this](QCheckBox* box, bool DATAFIELD::*member) {
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
            if (!initialising_) field.*member = on;
        });
    };
    flag(twoDigit_, &DATAFIELD::twoDigitYear);
    flag(monthNames_, &DATAFIELD::monthNames);
    flag(dayNames_, &DATAFIELD::dayNames);
    flag(hours24_, &DATAFIELD::hours24);
    flag(seconds_, &DATAFIELD::seconds);

    // textChanged, unlike textEdited, also fires for setText. That lets a text set by code reach
    // field, but makes the initialising_ test necessary in this handler and those below.
    connect(label_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!initialising_) field.label = text.toStdString();
    });
    connect(discNumber_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!initialising_) field.discNumber = ParseDecimalU32(text);
    });
    connect(discCount_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!initialising_) field.discCount = ParseDecimalU32(text);
    });
    connect(serial_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!initialising_) field.serial = ParseDecimalU64(text);
    });
    connect(serialStep_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!initialising_) field.serialStep = ParseDecimalU32(text);
    });
    connect(dataFile_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!initialising_) field.dataFile = text.toStdString();
    });
    // Index -1 means no entry is selected; field.delimiter then keeps its value.
    connect(delimiter_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!initialising_ && index >= 0) field.delimiter = index;
    });
    connect(dataIndex_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!initialising_) field.dataFileIndex = ParseDecimalU32(text);
    });
    connect(dataStep_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Held at 0x7FFFFFFF before the cast to a signed type, so typing 3000000000 stores
        // 2147483647 and not a negative step.
        if (!initialising_)
            field.dataFileStep =
                static_cast<std::int32_t>(std::min<std::uint32_t>(ParseDecimalU32(text), 0x7FFFFFFF));
    });
    // No kind is chosen yet, so the option controls and OK start disabled until InitControls or a
    // click on a radio.
    EnableForKind(DFT_NONE);
}

// A plain edit without a validator: any text can be typed, and the ParseDecimal functions decide
// what number it stands for.
QLineEdit* CDataFieldDlg::NumberEdit(int id) {
    return Make<QLineEdit>(this, id);
}

int CDataFieldDlg::SelectedKind() const {
    return kinds_->checkedId();
}

// filled_ keeps a second show, after a hide, from running the fill again. It also means that a
// field assigned after an early InitControls call does not reach the controls by itself.
void CDataFieldDlg::showEvent(QShowEvent* event) {
    if (!filled_) InitControls();
    CToolTipDialog::showEvent(event);
}

void CDataFieldDlg::InitControls() {
    // Stops the handlers from writing half-converted values back while the controls are filled.
    // For example, a dataFileStep of -1 appears as 4294967295, and its handler would turn that
    // into 2147483647 in field.
    initialising_ = true;
    filled_ = true;
    label_->setText(QString::fromStdString(field.label));
    discNumber_->setText(QString::number(field.discNumber));
    discCount_->setText(QString::number(field.discCount));
    // A stored delimiter outside 0 to 2 shows as an empty selection, and field keeps the stored
    // number.
    delimiter_->setCurrentIndex(field.delimiter >= 0 && field.delimiter < 3 ? field.delimiter : -1);
    serial_->setText(QString::number(field.serial));
    serialStep_->setText(QString::number(field.serialStep));
    dataIndex_->setText(QString::number(field.dataFileIndex));
    dataStep_->setText(QString::number(static_cast<std::uint32_t>(field.dataFileStep)));
    dataFile_->setText(QString::fromStdString(field.dataFile));
    twoDigit_->setChecked(field.twoDigitYear);
    monthNames_->setChecked(field.monthNames);
    dayNames_->setChecked(field.dayNames);
    hours24_->setChecked(field.hours24);
    seconds_->setChecked(field.seconds);
    // Called directly because checking the radio below emits no idClicked.
    EnableForKind(field.kind);
    // button() returns null for an id that is not in the group, so an unknown kind is treated like
    // no kind. field.kind itself is left as it was.
    if (QAbstractButton* button = kinds_->button(field.kind)) {
        button->setChecked(true);
    } else {
        // No kind: a group that allows none, so no radio shows checked.
        kinds_->setExclusive(false);
        for (QAbstractButton* each : kinds_->buttons()) each->setChecked(false);
        kinds_->setExclusive(true);
    }
    // Runs while initialising_ is still true, so control changes made in it are not copied into
    // field by the handlers.
    OnInitDialog();
    initialising_ = false;
}

// Enables a widget only when the kind it belongs to is the given one: DFT_TIME turns on hours24_
// and seconds_ and turns the other options off. The label edit and the radios are not touched. A
// disabled control keeps its content, so switching back to a kind shows the earlier entries.
void CDataFieldDlg::EnableForKind(int kind) {
    const auto on = [kind](QWidget* widget, int owner) { widget->setEnabled(kind == owner); };
    on(twoDigit_, DFT_YEAR);
    on(monthNames_, DFT_MONTH);
    on(dayNames_, DFT_DAY);
    on(hours24_, DFT_TIME);
    on(seconds_, DFT_TIME);
    on(discNumber_, DFT_DISC);
    on(discCount_, DFT_DISC);
    for (QWidget* widget : {static_cast<QWidget*>(serial_), static_cast<QWidget*>(serialStep_),
                            static_cast<QWidget*>(serialStepSpin_)})
        on(widget, DFT_SERIAL);
    for (QWidget* widget :
         {static_cast<QWidget*>(dataFile_), static_cast<QWidget*>(browse_), static_cast<QWidget*>(delimiter_),
          static_cast<QWidget*>(dataIndex_), static_cast<QWidget*>(dataIndexSpin_),
          static_cast<QWidget*>(dataStep_), static_cast<QWidget*>(dataStepSpin_)})
        on(widget, DFT_DATAFILE);
    // A field without a valid kind cannot be confirmed with the button.
    ok_->setEnabled(kind >= DFT_YEAR && kind <= DFT_DATAFILE);
}

// Stores the kind and reads option controls of that kind into field again, using the same parsing
// as the change handlers. Values belonging to other kinds stay in field, so changing the kind
// clears nothing.
void CDataFieldDlg::OnKindChosen(int kind) {
    field.kind = kind;
    switch (kind) {
        case DFT_YEAR:
            field.twoDigitYear = twoDigit_->isChecked();
            break;
        case DFT_MONTH:
            field.monthNames = monthNames_->isChecked();
            break;
        case DFT_DAY:
            field.dayNames = dayNames_->isChecked();
            break;
        case DFT_TIME:
            field.hours24 = hours24_->isChecked();
            break;
        case DFT_DISC:
            field.discNumber = ParseDecimalU32(discNumber_->text());
            field.discCount = ParseDecimalU32(discCount_->text());
            break;
        case DFT_SERIAL:
            field.serial = ParseDecimalU64(serial_->text());
            field.serialStep = ParseDecimalU32(serialStep_->text());
            break;
        case DFT_DATAFILE:
            field.dataFile = dataFile_->text().toStdString();
            // The box has no selection when the stored delimiter was out of range; the stored
            // number then survives.
            if (delimiter_->currentIndex() >= 0) field.delimiter = delimiter_->currentIndex();
            field.dataFileIndex = ParseDecimalU32(dataIndex_->text());
            field.dataFileStep = static_cast<std::int32_t>(
                std::min<std::uint32_t>(ParseDecimalU32(dataStep_->text()), 0x7FFFFFFF));
            break;
        default:
            break;
    }
    EnableForKind(kind);
}

// Starts in the folder that GetShellFolder returns for "Personal". A cancel returns before the
// edit or field changes.
void CDataFieldDlg::OnBrowse() {
    const QString chosen = chooseFile(this, QString::fromStdString(GetShellFolder("Personal", false)));
    if (chosen.isEmpty()) return;
    dataFile_->setText(chosen);
    // Stored directly as well, because the handler behind setText ignores the change while
    // initialising_ is set.
    field.dataFile = chosen.toStdString();
}

}  // namespace brisquel::designer

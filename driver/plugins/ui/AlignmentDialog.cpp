/*
 * Shows one small number box per alignment value and leaves the judging of the numbers to
 * AlignmentFormModel. Typing and the scroll bar's arrows both pass the box's text to the model,
 * and Show writes the returned value back. The boxes hold the working values until done() collects
 * their texts and hands them to the model together with SendValues, which picks the route to the
 * printer. Controls are built for every section, used or not, so code can index sections_ without
 * null checks.
 */
#include "driver/plugins/ui/AlignmentDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/StatusPackets.h"
#include "platform/ui/Pictures.h"

namespace brisquel::driver::ui {
namespace {

DialogTemplate AlignmentTemplate() {
    DialogTemplate alignment;
    alignment.id = kAlignmentDialog;
    alignment.bannerControl = 1073;
    alignment.bannerStrings = {73, 74};
    alignment.buttons = {{kIdOk, nullptr, kResultOk}, {kIdCancel, nullptr, kResultCancel}};
    return alignment;
}

// The scroll bar only carries its arrows: it rests in the middle so that both stay active.
constexpr int kScrollRest = 1;

}  // namespace

// The base class reads the name from the parameter before access_ takes it by move; settings_ and
// model_ then depend on access_, so the order of the members in the class matters.
AlignmentDialog::AlignmentDialog(MaintenanceAccess access, QWidget* owner)
    : PopupDialog(AlignmentTemplate(), QString::fromStdString(access.printerName), nullptr, owner),
      access_(std::move(access)),
      settings_(access_.printerName),
      model_(settings_) {
    auto* grid = new QGridLayout;
    for (std::size_t section = 0; section < AlignmentFormModel::kSections; ++section) {
        // Two columns: section 3 goes to row 1, column 1.
        const int index = static_cast<int>(section);
        grid->addWidget(MakeSection(section), index / 2, index % 2);
    }
    body()->addLayout(grid);
}

QGroupBox* AlignmentDialog::MakeSection(std::size_t section) {
    Section& controls = sections_[section];
    const QChar letter(static_cast<char16_t>(u'A' + section));
    controls.group = new QGroupBox(tr("Section %1").arg(letter), this);
    controls.group->setObjectName(QString::number(kGroupIds[section]));
    auto* layout = new QHBoxLayout(controls.group);
    auto* example = new QLabel(tr("Example:"), controls.group);
    example->setObjectName(QString::number(kExampleTextIds[section]));
    layout->addWidget(example);
    // A picture id of 0 means that this section has none; its label and box stay.
    if (const int bitmap = model_.ExamplePictureId(section); bitmap != 0) {
        auto* picture = new brisquel::ui::PictureView(bitmap, controls.group);
        picture->setObjectName(QString::number(kPictureIds[section]));
        layout->addWidget(picture);
    }
    controls.edit = new QLineEdit(controls.group);
    controls.edit->setObjectName(QString::number(AlignmentFormModel::kEditIds[section]));
    controls.edit->setMaxLength(static_cast<int>(AlignmentFormModel::kMaxChars));
    controls.edit->setFixedWidth(controls.edit->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    controls.edit->setText(QString::fromStdString(model_.InitialText(section)));
    layout->addWidget(controls.edit);
    controls.scroll = new QScrollBar(Qt::Vertical, controls.group);
    controls.scroll->setObjectName(QString::number(kScrollIds[section]));
    controls.scroll->setRange(0, 2 * kScrollRest);
    controls.scroll->setValue(kScrollRest);
    controls.scroll->setFixedHeight(controls.edit->sizeHint().height());
    layout->addWidget(controls.scroll);

    connect(controls.edit, &QLineEdit::textEdited, this, [this, section] { Edited(section); });
    connect(controls.scroll, &QScrollBar::actionTriggered, this, [this, section](int action) {
        // A vertical bar's up arrow steps towards its minimum.
        if (action == QAbstractSlider::SliderSingleStepSub || action == QAbstractSlider::SliderPageStepSub)
            Scrolled(section, true);
        else if (action == QAbstractSlider::SliderSingleStepAdd ||
                 action == QAbstractSlider::SliderPageStepAdd)
            Scrolled(section, false);
        // Back to the middle after every action, dragging included: left at 0 or 2, the bar would
        // have no room for another step that way and one arrow would go dead.
        sections_[section].scroll->setSliderPosition(kScrollRest);
    });
    if (section >= model_.SectionCount()) controls.group->hide();
    return controls.group;
}

std::size_t AlignmentDialog::visibleSections() const {
    std::size_t shown = 0;
    for (const Section& section : sections_) {
        // isHidden() reports an explicit hide, so the count also holds before the dialog is on
        // screen, when isVisible() would give 0 sections.
        if (!section.group->isHidden()) ++shown;
    }
    return shown;
}

void AlignmentDialog::Show(std::size_t section, std::uint32_t value) {
    QLineEdit* edit = sections_[section].edit;
    const QString text = QString::number(value);
    // An equal text is left alone because setText() would move the cursor to the end. A typed 07
    // that is checked as 7 differs as text and becomes 7.
    if (edit->text() == text) return;
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

void AlignmentDialog::Edited(std::size_t section) {
    // An emptied box is being retyped: it counts as 0 only when read.
    if (sections_[section].edit->text().isEmpty()) return;
    Show(section, model_.CheckedValue(section, sections_[section].edit->text().toStdString()));
}

void AlignmentDialog::Scrolled(std::size_t section, bool up) {
    Show(section, model_.Scrolled(section, sections_[section].edit->text().toStdString(), up));
}

void AlignmentDialog::Opening() {
    sections_[0].edit->setFocus();
    sections_[0].edit->selectAll();
}

// The two-way route needs bidi, kSendMaintenanceState and the driver's bidi feature together;
// otherwise the values go out as a raw packet. An unanswered transaction returns false without
// trying the raw route, and an unset callback counts as a failure.
bool AlignmentDialog::SendValues(std::span<const std::uint32_t> values) const {
    const std::uint32_t cartridgeClass = model_.cartridgeClass();
    const bool transaction = access_.bidi && kSendMaintenanceState &&
                             IsFeatureSupported(static_cast<std::uint32_t>(DriverFeature::FEATURE_BIDI)) != 0;
    if (transaction)
        return access_.transact && access_.transact(AlignmentPacket(cartridgeClass, values)).answered;
    return access_.printPacket && access_.printPacket(AlignmentRawPacket(cartridgeClass, values).bytes());
}

void AlignmentDialog::done(int result) {
    if (ended()) return;
    if (result == kResultOk) {
        std::vector<std::string> texts;
        // The texts are taken before Show can rewrite the boxes, so Accept gets them as typed,
        // those of hidden sections included.
        for (const Section& section : sections_) texts.push_back(section.edit->text().toStdString());
        for (std::size_t section = 0; section < model_.SectionCount(); ++section)
            Show(section, model_.CheckedValue(section, texts[section]));
        model_.Accept(
            texts, [this](std::span<const std::uint32_t> values) { return SendValues(values); }, access_.bidi,
            access_.resumeJobs);
        PopupDialog::done(kResultOk);
        return;
    }
    // Any result but kResultOk lands here and is reported as kResultCancel.
    model_.Cancel(access_.bidi, access_.resumeJobs);
    PopupDialog::done(kResultCancel);
}

}  // namespace brisquel::driver::ui

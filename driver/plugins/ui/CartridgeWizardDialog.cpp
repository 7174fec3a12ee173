/*
 * Lets the user name the cartridge in each slot and say whether it is new, then checks, stores and
 * sends the choice. Each change of a list goes to the model, which can call back into
 * AskCartridges to compare it with the printer; ShowModel then copies the model's state to the
 * controls. A wait that the user breaks off is passed around the model through cancelled_, which
 * Selected and Continue clear before asking and test afterwards. done() closes with OK only if
 * Continue agrees.
 */
#include "driver/plugins/ui/CartridgeWizardDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/ui/DialogStrings.h"

namespace brisquel::driver::ui {
namespace {

DialogTemplate WizardTemplate(int dialogId) {
    DialogTemplate wizard;
    wizard.id = dialogId;
    if (dialogId == kIdentifyWizardDialog) {
        wizard.bannerControl = 1086;
        wizard.bannerStrings = {38, 39};
    } else {
        wizard.bannerControl = 1072;
        wizard.bannerStrings = {18, 19, 20};
    }
    wizard.buttons = {{kIdOk, QT_TRANSLATE_NOOP("PopupDialog", "Continue >"), kResultOk},
                      {kIdCancel, nullptr, kResultCancel}};
    return wizard;
}

// Reads both stored types and returns one, so the constructor reads the settings twice. Both start
// at 0, the value returned if the read leaves them untouched.
std::uint32_t StoredCartridge(const MaintenanceAccess& access, bool right) {
    std::uint32_t left = 0;
    std::uint32_t rightType = 0;
    access.settings().ReadCartridges(&left, &rightType);
    return right ? rightType : left;
}

struct SlotIds {
    int combo, isNew, used, missing;
};
// Index 0 is left and 1 is right, the same as in slots_.
constexpr SlotIds kSlotIds[] = {{1043, 1082, 1083, 1102}, {1049, 1084, 1085, 1103}};

}  // namespace

// model_ is built from access_, not from the parameter, which has been moved from by then; access_
// must stay declared before model_. ShowModel comes last because it touches the controls of both
// slots, even on a one-slot model.
CartridgeWizardDialog::CartridgeWizardDialog(int dialogId, MaintenanceAccess access, QWidget* owner)
    : PopupDialog(WizardTemplate(dialogId), QString::fromStdString(access.printerName), nullptr, owner),
      access_(std::move(access)),
      model_(GetCartridgeCaps(), StoredCartridge(access_, false), StoredCartridge(access_, true)) {
    auto* grid = new QGridLayout;
    grid->addWidget(MakeSlot(WizardSlot::Left), 0, 0);
    grid->addWidget(MakeSlot(WizardSlot::Right), 0, 1);
    body()->addLayout(grid);
    ShowModel();
}

QWidget* CartridgeWizardDialog::MakeSlot(WizardSlot slot) {
    const bool right = slot == WizardSlot::Right;
    const SlotIds& ids = kSlotIds[right ? 1 : 0];
    SlotControls& controls = slots_[right ? 1 : 0];
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    auto* title = new QLabel(right ? tr("Right cartridge:") : tr("Left cartridge:"), box);
    if (right) title->setObjectName(QStringLiteral("1047"));
    controls.combo = new QComboBox(box);
    controls.combo->setObjectName(QString::number(ids.combo));
    // The items keep the order of Entries, since the list index is what Selected passes to the
    // model.
    for (std::uint32_t type : model_.Entries(slot))
        controls.combo->addItem(CartridgeDisplayName(type, access_.driverName), type);
    controls.missing = new QLabel(right ? tr("RIGHT CARTRIDGE MISSING") : tr("LEFT CARTRIDGE MISSING"), box);
    controls.missing->setObjectName(QString::number(ids.missing));
    controls.missing->hide();
    controls.isNew = new QRadioButton(tr("This is a new print cartridge."), box);
    controls.isNew->setObjectName(QString::number(ids.isNew));
    controls.used = new QRadioButton(tr("I have printed with this cartridge before."), box);
    controls.used->setObjectName(QString::number(ids.used));
    auto* group = new QButtonGroup(box);
    group->addButton(controls.isNew);
    group->addButton(controls.used);
    controls.isNew->setChecked(true);
    layout->addWidget(title);
    layout->addWidget(controls.combo);
    layout->addWidget(controls.missing);
    layout->addWidget(controls.isNew);
    layout->addWidget(controls.used);

    // Connected only after the list is filled: the first item added to an empty combo box becomes
    // current and would otherwise count as a user's choice.
    connect(controls.combo, &QComboBox::currentIndexChanged, this,
            [this, slot](int index) { Selected(slot, index); });
    // One connection serves both buttons, as the group is exclusive: picking the used button
    // unchecks this one and so calls SetNew with false.
    connect(controls.isNew, &QRadioButton::toggled, this,
            [this, slot](bool checked) { model_.SetNew(slot, checked); });
    // A one-slot model has no right cartridge to choose.
    if (right && kCartridgeSlots < 2) box->hide();
    return box;
}

QComboBox* CartridgeWizardDialog::combo(WizardSlot slot) const {
    return slots_[slot == WizardSlot::Right ? 1 : 0].combo;
}

QRadioButton* CartridgeWizardDialog::newButton(WizardSlot slot) const {
    return slots_[slot == WizardSlot::Right ? 1 : 0].isNew;
}

QRadioButton* CartridgeWizardDialog::usedButton(WizardSlot slot) const {
    return slots_[slot == WizardSlot::Right ? 1 : 0].used;
}

// Turns the printer's answer into left and right cartridge types, or into a result code that says
// why there are none. It only ever sets cancelled_, so the caller must clear the flag first.
PrinterCartridgeReply CartridgeWizardDialog::AskCartridges() const {
    PrinterCartridgeReply reply;
    if (!access_.bidi || !access_.transact) {
        // Without the monitor there is nobody to ask: the stored types decide.
        reply.result = kPipeNoServer;
        return reply;
    }
    const PrinterChannel::Reply answer = access_.transact(GetAllItemsPacket());
    if (answer.pipeResult == kPipeCancelledByUser) cancelled_ = true;
    if (!answer.answered) {
        // A missing answer with pipe result 0 would look like success, so it is reported as
        // kPipeNoAnswer.
        reply.result = answer.pipeResult != 0 ? answer.pipeResult : kPipeNoAnswer;
        return reply;
    }
    const auto code = [&](std::uint16_t key) {
        // Only the low eight bits of the item are used as the code.
        return CartridgeTypeFromCode(static_cast<std::uint8_t>(answer.packet.ItemValue(key, 0)));
    };
    reply.left = code(items::kDetectedFirst);
    reply.right = code(items::kDetectedSecond);
    return reply;
}

void CartridgeWizardDialog::Selected(WizardSlot slot, int index) {
    // Clears what an earlier ask left behind; otherwise an old cancellation would undo this
    // choice.
    cancelled_ = false;
    int warning = model_.Select(slot, index, [this] { return AskCartridges(); });
    // The user stopped waiting for the printer: the choice is not made.
    if (cancelled_) warning = model_.Select(slot, -1, {});
    // The controls are updated first, so that they already match the model while the warning is
    // open.
    ShowModel();
    if (warning != 0) Warn(warning);
}

void CartridgeWizardDialog::ShowModel() {
    for (WizardSlot slot : {WizardSlot::Left, WizardSlot::Right}) {
        SlotControls& controls = slots_[slot == WizardSlot::Right ? 1 : 0];
        {
            // Without the blocker, setCurrentIndex would call Selected again, which could ask the
            // printer a second time. A selection of -1 leaves the list with no entry chosen.
            const QSignalBlocker blocker(controls.combo);
            controls.combo->setCurrentIndex(model_.Selection(slot));
        }
        controls.isNew->setEnabled(model_.RadiosEnabled(slot));
        controls.used->setEnabled(model_.RadiosEnabled(slot));
        if (model_.RadiosEnabled(slot)) controls.missing->hide();
    }
    // Without the monitor no printer reply ever enables "Continue >": a chosen entry does, and
    // the choice is checked when it is pressed.
    const bool chosen = model_.Selection(WizardSlot::Left) >= 0 || model_.Selection(WizardSlot::Right) >= 0;
    if (auto* next = findChild<QAbstractButton*>(QString::number(kIdOk)))
        next->setEnabled(model_.ContinueEnabled() || (!access_.bidi && chosen));
}

void CartridgeWizardDialog::Warn(int stringId) {
    QMessageBox::warning(this, windowTitle(), LoadDialogString(stringId));
}

bool CartridgeWizardDialog::Continue() {
    cancelled_ = false;
    // Without bidi the model gets an empty function, so AskCartridges is not run at all.
    const int warning = model_.Validate(access_.bidi ? std::function([this] { return AskCartridges(); })
                                                     : std::function<PrinterCartridgeReply()>());
    ShowModel();
    if (cancelled_) return false;  // the user stopped waiting for the printer: nothing is sent
    if (warning != 0) {
        Warn(warning);
        return false;
    }
    const auto sendCartridges = [this](std::uint32_t left, std::uint32_t right) {
        if (access_.bidi)
            return access_.transact && access_.transact(SetCartridgesPacket(left, right)).answered;
        return access_.printPacket && access_.printPacket(SetCartridgesRawPacket(left, right).bytes());
    };
    // Stays empty unless there is a two-way channel; Commit receives it either way.
    std::function<bool(const BidiPacket&)> sendToPrinter;
    if (access_.bidi && access_.transact)
        sendToPrinter = [this](const BidiPacket& packet) { return access_.transact(packet).answered; };
    // A failure here is only reported: the method still returns true and the wizard closes with
    // OK.
    if (!model_.Commit(access_.settings(), sendCartridges, sendToPrinter))
        QMessageBox::warning(this, windowTitle(),
                             tr("The cartridges could not all be stored or sent to the printer."));
    return true;
}

void CartridgeWizardDialog::done(int result) {
    if (ended()) return;
    if (result == kResultOk) {
        // On a warning or a broken-off wait the base class is not called, so the dialog stays open
        // for another try.
        if (!Continue()) return;
        PopupDialog::done(kResultOk);
        return;
    }
    // Held jobs are resumed only on this path; after OK they are left to the steps that follow.
    if (access_.bidi && access_.resumeJobs) access_.resumeJobs();
    PopupDialog::done(kResultCancel);
}

}  // namespace brisquel::driver::ui

/*
 * Shows the ink left in the cartridges and runs the install, nozzle check and alignment actions. A
 * click first takes the running flag; with bidi the printer is then asked, and a missing reply
 * ends the action. For a nozzle check or an alignment the reply can divert the run into the
 * cartridge wizard. Otherwise the action's own dialogs run, the ink pictures are read again, and a
 * closing message is chosen from the outcome. The flag for a stopped wait is shared with the
 * dialogs through the access object, which is how a cancelled wait is told from other failures.
 */
#include "driver/plugins/ui/MaintenancePage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "driver/plugins/common/InkLevel.h"
#include "driver/plugins/common/MaintenanceFlow.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/ui/CartridgeWizardDialog.h"
#include "platform/ui/Pictures.h"

namespace brisquel::driver::ui {
namespace {

// Marks the page's action as running for its whole length; false when one is already running.
// A wait cancelled in an earlier action says nothing about this one.
class RunningAction {
public:
    // The old value of the flag is kept in first_ before the body sets it, so a nested click sees
    // true and gets first_ == false. Such a click must leave waitCancelled alone, since the outer
    // action may still have to read it for its closing message.
    RunningAction(bool& running, const MaintenanceAccess& access) : running_(running), first_(!running) {
        running_ = true;
        if (first_ && access.waitCancelled) *access.waitCancelled = false;
    }
    // A refused click destroys its guard while the outer action is still running. Clearing the
    // flag there would let a third click through, so the clearing is left to the guard that found
    // it false.
    ~RunningAction() {
        if (first_) running_ = false;
    }
    RunningAction(const RunningAction&) = delete;
    RunningAction& operator=(const RunningAction&) = delete;
    bool first() const { return first_; }

private:
    bool& running_;
    bool first_;
};

}  // namespace

MaintenancePage::MaintenancePage(MaintenanceAccess access, QWidget* parent)
    : QWidget(parent), access_(std::move(access)) {
    setObjectName(QString::number(kMaintenancePage));
    auto* layout = new QVBoxLayout(this);
    auto* levels = new QGridLayout;
    const int nameIds[] = {1066, 1068};
    const int pictureIds[] = {1069, 1070};
    // Both slots get their widgets even on a one-slot model, where the right ones are merely
    // hidden. Refresh() can therefore fill index 0 and 1 without checking for null.
    for (int slot = 0; slot < 2; ++slot) {
        auto* title = new QLabel(slot == 0 ? tr("Left cartridge") : tr("Right cartridge"), this);
        names_[slot] = new QLabel(this);
        names_[slot]->setObjectName(QString::number(nameIds[slot]));
        pictures_[slot] = new brisquel::ui::PictureView(this);
        pictures_[slot]->setObjectName(QString::number(pictureIds[slot]));
        levels->addWidget(title, 0, slot, Qt::AlignHCenter);
        levels->addWidget(pictures_[slot], 1, slot, Qt::AlignHCenter);
        levels->addWidget(names_[slot], 2, slot, Qt::AlignHCenter);
        if (slot == 1) {
            title->setObjectName(QStringLiteral("1047"));
            // A one-slot model has no right cartridge to show.
            if (kCartridgeSlots < 2) {
                title->hide();
                names_[slot]->hide();
                pictures_[slot]->hide();
            }
        }
    }
    // Every later handler finds the printer's name here, as the left picture's text.
    pictures_[0]->setWindowTitle(access_.caption());
    layout->addLayout(levels);

    auto* actions = new QGridLayout;
    QPushButton* install = AddButton(kIdInstallCartridge, tr("&Install/Change Cartridge"));
    QPushButton* align = AddButton(kIdAlignCartridges, tr("A&lign Cartridges"));
    QPushButton* order = AddButton(kIdOrderSupplies, tr("&Order Supplies"));
    QPushButton* nozzles = AddButton(kIdCheckNozzles, tr("&Check Print Nozzles"));
    actions->addWidget(install, 0, 0);
    actions->addWidget(align, 0, 1);
    actions->addWidget(nozzles, 1, 0);
    actions->addWidget(order, 1, 1);
    layout->addLayout(actions);
    layout->addStretch();

    // A printer elsewhere cannot be changed or aligned from here.
    install->setEnabled(access_.local);
    align->setEnabled(access_.local);
    // Without a supplies callback the button stays visible but disabled.
    order->setEnabled(static_cast<bool>(access_.orderSupplies));
    connect(install, &QPushButton::clicked, this, &MaintenancePage::InstallCartridge);
    connect(align, &QPushButton::clicked, this, &MaintenancePage::AlignCartridges);
    connect(nozzles, &QPushButton::clicked, this, &MaintenancePage::CheckNozzles);
    connect(order, &QPushButton::clicked, this, [this] {
        if (access_.orderSupplies) access_.orderSupplies();
    });
    // Has to come after the loop above, because it writes into the labels and pictures created
    // there.
    Refresh();
}

QPushButton* MaintenancePage::AddButton(int id, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::number(id));
    return button;
}

// Takes one settings object for both reads and passes the same counters to each slot; the
// cartridge type decides which level is picked from them. Types and counters start at zero, so
// values the reads leave untouched are defined.
void MaintenancePage::Refresh() {
    const PrinterSettings settings = access_.settings();
    std::uint32_t types[2] = {};
    settings.ReadCartridges(&types[0], &types[1]);
    InkCounters counters{};
    settings.ReadInkCounters(counters);
    for (int slot = 0; slot < 2; ++slot) {
        names_[slot]->setText(CartridgeDisplayName(types[slot], access_.driverName));
        // The picture id is kept as well as drawn, so that pictureBitmap() can report what is on
        // show.
        bitmaps_[slot] = InkLevelPictureId(types[slot], SlotInkLevelIndex(types[slot], counters));
        pictures_[slot]->SetPicture(bitmaps_[slot]);
    }
}

void MaintenancePage::Say(const QString& text) {
    QMessageBox::information(this, access_.caption(), text);
}

// Told falls through both tests in silence: a box or dialog has already given the reason, and a
// second message would repeat it.
void MaintenancePage::SayAlignmentEnded(MaintenanceEnd end) {
    if (end == MaintenanceEnd::Done) Say(tr("The cartridges are aligned."));
    if (end == MaintenanceEnd::Cancelled) Say(tr("The cartridge alignment was cancelled."));
}

void MaintenancePage::RunWizard() {
    // Starting from Told keeps the page quiet unless the run reports another end.
    MaintenanceEnd end = MaintenanceEnd::Told;
    const int wizard = RunCartridgeWizard(kInstallWizardDialog, access_, this, &end);
    // Comes before the message, so the page behind the modal box already shows the cartridges as
    // they are now.
    Refresh();
    // Past the wizard the run is an alignment, and ends as one.
    if (wizard == kResultOk) {
        // The wizard's result picks the wording. With result 1 and a cancelled alignment prompt,
        // the user reads that the alignment was cancelled; with result 2 and Cancelled, that the
        // cartridge change was.
        SayAlignmentEnded(end);
    } else if (end == MaintenanceEnd::Cancelled) {
        Say(tr("The cartridge change was cancelled."));
    }
}

// On true the caller must return at once, because RunWizard() has already refreshed the page and
// given the closing message. Going on would start a second run of dialogs within the same click.
bool MaintenancePage::WizardFirst(const BidiPacket& reply) {
    if (!AlignmentNeededAfterReply(access_.settings(), reply)) return false;
    RunWizard();
    return true;
}

void MaintenancePage::InstallCartridge() {
    // The guard lives until the method returns, so it also covers the closing message box, which
    // keeps events flowing while it is open.
    const RunningAction action(running_, access_);
    if (!action.first()) return;
    if (access_.bidi) {
        // Just the presence of a reply matters here. Its content is not checked for a due
        // alignment, as the wizard runs in either case.
        const auto reply = AskPrinterForAction(PageAction::InstallCartridge, access_.transact,
                                               MakeMaintenancePrompts(this, access_.caption()),
                                               access_.loadMonitor, access_.printCheck);
        if (!reply) {
            // An empty reply has more than one cause. A message is added when the user stopped the
            // wait; otherwise the action ends without one from here.
            if (access_.WaitCancelled()) Say(tr("The cartridge change was cancelled."));
            return;
        }
    }
    RunWizard();
}

void MaintenancePage::CheckNozzles() {
    const RunningAction action(running_, access_);
    if (!action.first()) return;
    // Held in a variable because two exits use it: a wait stopped while asking the printer, and
    // one stopped inside NozzleCheck().
    const QString cancelled = tr("The nozzle check was cancelled.");
    if (access_.bidi) {
        const auto reply = AskPrinterForAction(PageAction::NozzleCheck, access_.transact,
                                               MakeMaintenancePrompts(this, access_.caption()),
                                               access_.loadMonitor, access_.printCheck);
        if (!reply) {
            if (access_.WaitCancelled()) Say(cancelled);
            return;
        }
        // The wizard replaces the nozzle check; no check page is sent after it in this action.
        if (WizardFirst(*reply)) return;
    }
    // False covers a cancel as well as a printer that did not become ready, so the stopped-wait
    // flag is consulted below to tell which message fits.
    const bool sent = NozzleCheck(this, access_);
    Refresh();
    if (sent) {
        Say(tr("The nozzle check page was sent to the printer."));
    } else if (access_.WaitCancelled()) {
        Say(cancelled);
    }
}

void MaintenancePage::AlignCartridges() {
    const RunningAction action(running_, access_);
    if (!action.first()) return;
    if (access_.bidi) {
        const auto reply = AskPrinterForAction(PageAction::Align, access_.transact,
                                               MakeMaintenancePrompts(this, access_.caption()),
                                               access_.loadMonitor, access_.printCheck);
        if (!reply) {
            if (access_.WaitCancelled()) SayAlignmentEnded(MaintenanceEnd::Cancelled);
            return;
        }
        if (WizardFirst(*reply)) return;
    }
    MaintenanceEnd end = MaintenanceEnd::Told;
    // The prompt's own result is ignored. It tells how the prompt closed, whereas `end` also
    // covers the alignment print and dialog that follow it.
    RunAlignmentPrompt(access_, this, &end);
    Refresh();
    SayAlignmentEnded(end);
}

// The server name is moved into the returned function, which can thus outlive this call and build
// several pages. Each call opens the queue anew, and the widget it returns, page or notice,
// belongs to `parent`.
PropertiesWindow::MaintenancePageFactory MaintenancePage::Factory(std::string server) {
    return [server = std::move(server)](const QString& queue, QWidget* parent) -> QWidget* {
        std::string error;
        auto access = OpenMaintenanceAccess(queue.toStdString(), server, &error);
        if (!access) {
            auto* notice = new QLabel(QString::fromStdString(error), parent);
            notice->setWordWrap(true);
            return notice;
        }
        return new MaintenancePage(std::move(*access), parent);
    };
}

}  // namespace brisquel::driver::ui

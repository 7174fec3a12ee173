/*
 * Builds a status dialog from its template and controls how it ends. The constructor lays out
 * banner, picture, extra controls and buttons; a click goes through Pressed(), which either hides
 * a paper-out dialog for a while or ends it with the value from ResultOf(). Each end passes
 * through done(), whose ended_ flag stops a pending reshow and keeps RunModal() from waiting on a
 * finished dialog. The first show also fills the caller's record, if there is one, and announces
 * the opening.
 */
#include "driver/plugins/ui/PopupDialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "driver/plugins/ui/BannerWidget.h"
#include "driver/plugins/ui/DialogStrings.h"
#include "platform/ui/Pictures.h"

namespace brisquel::driver::ui {
namespace {

// A template may leave a button's text null; it then reads "OK" for the OK id and "Cancel" for any
// other.
QString ButtonText(const DialogButton& button) {
    if (button.text != nullptr) return QCoreApplication::translate("PopupDialog", button.text);
    return button.controlId == kIdOk ? QCoreApplication::translate("PopupDialog", "OK")
                                     : QCoreApplication::translate("PopupDialog", "Cancel");
}

bool IsPaperOut(int dialogId) {
    return dialogId == kPaperOutDialog || dialogId == kPaperOut2Dialog;
}

}  // namespace

std::unique_ptr<PopupDialog> PopupDialog::Create(int dialogId, const QString& printerName,
                                                 monitor::StatusPopupRecord* record, QWidget* owner) {
    const auto found = FindDialogTemplate(dialogId);
    if (!found) return nullptr;
    return std::make_unique<PopupDialog>(*found, printerName, record, owner);
}

PopupDialog::PopupDialog(const DialogTemplate& dialogTemplate, const QString& printerName,
                         monitor::StatusPopupRecord* record, QWidget* owner)
    : QDialog(owner), template_(dialogTemplate), record_(record) {
    setObjectName(QString::number(template_.id));
    // Set before the extra controls are added, as one of the calibration labels takes its text
    // from the window title.
    setWindowTitle(printerName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    if (template_.bannerControl != 0) {
        banner_ = new BannerWidget(template_.bannerControl, this);
        QStringList texts;
        for (int id : template_.bannerStrings) texts << LoadDialogString(id);
        banner_->SetTexts(texts);
        layout->addWidget(banner_);
    }
    // Must exist before AddExtraControls(), which appends to it. The button row joins the outer
    // layout later and so stays below whatever the body holds.
    body_ = new QVBoxLayout;
    body_->setContentsMargins(12, 4, 12, 4);
    layout->addLayout(body_);
    if (template_.bitmapId != 0) {
        auto* picture = new brisquel::ui::PictureView(template_.bitmapId, this);
        picture->setObjectName(QString::number(template_.pictureControl));
        body_->addWidget(picture, 0, Qt::AlignHCenter);
    }
    AddExtraControls();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch();
    for (const DialogButton& spec : template_.buttons) {
        auto* button = new QPushButton(ButtonText(spec), this);
        button->setObjectName(QString::number(spec.controlId));
        if (spec.controlId == kIdOk) button->setDefault(true);
        const int controlId = spec.controlId;
        connect(button, &QPushButton::clicked, this, [this, controlId] { Pressed(controlId); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    // Without an owner there is no parent window to stay above, so the dialog asks to be kept on
    // top itself.
    if (owner == nullptr) setWindowFlag(Qt::WindowStaysOnTopHint);
}

void PopupDialog::AddExtraControls() {
    if (template_.id == kCartridgeSetupDialog) {
        auto* now = new QRadioButton(tr("Identify and align the print cartridges now"), this);
        now->setObjectName(QString::number(kIdSetupNow));
        now->setChecked(true);
        auto* later = new QRadioButton(tr("Do this later"), this);
        later->setObjectName(QString::number(kIdSetupLater));
        body_->addWidget(now);
        body_->addWidget(later);
    } else if (template_.id == kMediaCalibrationDialog) {
        const std::pair<int, QString> labels[] = {
            {1105, LoadDialogString(79)}, {1106, LoadDialogString(80)}, {1104, windowTitle()}};
        for (const auto& [controlId, text] : labels) {
            auto* label = new QLabel(text, this);
            label->setObjectName(QString::number(controlId));
            label->setWordWrap(true);
            body_->addWidget(label);
        }
    }
}

// The set-up dialog's OK depends on the radio buttons: with "Do this later" chosen it gives the
// cancel result, so callers need not look at the choice. Other buttons use their template's
// result, and an id the template lacks falls back to OK or Cancel.
int PopupDialog::ResultOf(int controlId) const {
    if (template_.id == kCartridgeSetupDialog && controlId == kIdOk) {
        const auto* now = findChild<QRadioButton*>(QString::number(kIdSetupNow));
        return now != nullptr && now->isChecked() ? kResultOk : kResultCancel;
    }
    for (const DialogButton& button : template_.buttons) {
        if (button.controlId == controlId) return button.result;
    }
    return controlId == kIdOk ? kResultOk : kResultCancel;
}

void PopupDialog::Pressed(int controlId) {
    if (controlId == kIdOk && IsPaperOut(template_.id)) {
        hide();
        // Hiding does not emit finished, so the dialog still counts as open. With the default of
        // 2000 ms it reappears two seconds after OK. The timer is bound to this object and lapses
        // if the dialog is deleted first.
        QTimer::singleShot(reshow_, this, [this] {
            // The dialog may have been closed from outside while hidden, or shown again by other
            // means; in both cases the timer must do nothing.
            if (!ended_ && !isVisible()) show();
        });
        return;
    }
    done(ResultOf(controlId));
}

void PopupDialog::CloseFromOutside() {
    done(kResultOk);
}

void PopupDialog::done(int result) {
    // Set before the base call, which emits finished, so that handlers and a pending reshow
    // already see the dialog as ended.
    ended_ = true;
    QDialog::done(result);
}

int PopupDialog::RunModal() {
    if (ended_) return result();
    // QDialog::exec() returns as soon as the dialog is hidden, which would end the wait at a
    // paper-out OK. This loop is left on finished, and the signal's result becomes the loop's
    // return value.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::exit);
    setWindowModality(Qt::ApplicationModal);
    show();
    // An exit() sent before exec() has no effect on the loop, so waiting now would never return.
    if (ended_) return result();  // ended while opening
    return loop.exec();
}

void PopupDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs again each time a hidden paper-out dialog returns, putting an ownerless one back at its
    // place and in front.
    if (parentWidget() == nullptr) move(100, 100);
    raise();
    activateWindow();
    if (opened_) return;
    // Set before the hooks below, so a hide and show from within them does not announce the
    // opening twice.
    opened_ = true;
    if (record_ != nullptr) {
        record_->dialogWindow = static_cast<std::uintptr_t>(winId());
        record_->dialogUp = true;
        if (template_.id == kCancelPrintDialog || template_.id == kPrintingFailureDialog) {
            record_->jobCancelled = true;
            record_->dialogId = static_cast<std::uint32_t>(template_.id);
        }
    }
    // The record is filled first, so Opening() and the receivers of opened() find it up to date.
    Opening();
    emit opened();
}

}  // namespace brisquel::driver::ui

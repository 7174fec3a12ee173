/*
 * Asks whether to go on with the alignment, and undoes the pending alignment when the answer is
 * no. The constructor decides once, from the stored settings, whether going on is possible; done()
 * then either just closes with OK or abandons the alignment first.
 */
#include "driver/plugins/ui/AlignmentPromptDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QVBoxLayout>

#include "driver/plugins/common/AlignmentModels.h"

namespace brisquel::driver::ui {
namespace {

DialogTemplate PromptTemplate() {
    DialogTemplate prompt;
    prompt.id = kAlignmentPromptDialog;
    prompt.bannerControl = 1077;
    prompt.bannerStrings = {26, 27};
    prompt.bitmapId = 250;
    prompt.pictureControl = 1087;
    prompt.buttons = {{kIdOk, QT_TRANSLATE_NOOP("PopupDialog", "Continue >"), kResultOk},
                      {kIdCancel, QT_TRANSLATE_NOOP("PopupDialog", "Cancel Printing"), kResultCancel}};
    return prompt;
}

}  // namespace

AlignmentPromptDialog::AlignmentPromptDialog(MaintenanceAccess access, QWidget* owner)
    : PopupDialog(PromptTemplate(), QString::fromStdString(access.printerName), nullptr, owner),
      access_(std::move(access)) {
    // The printer cannot align on its own: the automatic choice is never offered.
    auto* automatic = new QCheckBox(tr("Automatic Alignment (Recommended)"), this);
    automatic->setObjectName(QStringLiteral("1096"));
    automatic->hide();
    body()->addWidget(automatic);
    // The model is a local read of the settings, so a cartridge change while the dialog is open
    // does not update the button.
    const AlignmentPromptModel model(access_.settings());
    if (auto* next = findChild<QAbstractButton*>(QString::number(kIdOk)))
        next->setEnabled(model.ContinueEnabled());
}

// A call after the dialog has ended does nothing, which keeps a late close from abandoning an
// alignment that was already accepted.
void AlignmentPromptDialog::done(int result) {
    if (ended()) return;
    if (result == kResultOk) {
        PopupDialog::done(kResultOk);
        return;
    }
    AbandonAlignment(access_.settings(), access_.bidi, access_.resumeJobs);
    PopupDialog::done(kResultCancel);
}

}  // namespace brisquel::driver::ui

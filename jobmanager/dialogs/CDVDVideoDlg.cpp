/*
 * Shows three texts in a form and moves them between the public strings and the line edits at two
 * moments: into the edits when the dialog is shown, and back when it is accepted. A string set
 * while the dialog is already visible therefore does not reach the screen by itself.
 */
#include "jobmanager/dialogs/CDVDVideoDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace brisquel::dialogs {

CDVDVideoDlg::CDVDVideoDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("197");
    setWindowTitle("DVDVideo Info");
    auto* form = new QFormLayout(this);
    const auto edit = [this](int id) {
        auto* line = new QLineEdit(this);
        line->setObjectName(QString::number(id));
        line->setMinimumWidth(280);
        return line;
    };
    volumeLabel_ = edit(kVolumeLabel);
    publisher_ = edit(kPublisher);
    application_ = edit(kApplication);
    form->addRow("Volume Label:", volumeLabel_);
    form->addRow("Publisher:", publisher_);
    form->addRow("Application:", application_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CDVDVideoDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDVDVideoDlg::reject);
    form->addRow(buttons);
}

void CDVDVideoDlg::showEvent(QShowEvent* event) {
    // Filling on show rather than in the constructor lets the opener set the strings after
    // construction, and replaces text left over from a cancelled run.
    volumeLabel_->setText(QString::fromStdString(volumeLabel));
    publisher_->setText(QString::fromStdString(publisher));
    application_->setText(QString::fromStdString(application));
    QDialog::showEvent(event);
}

void CDVDVideoDlg::accept() {
    // The strings are stored before the base class ends the dialog, so a handler of its accepted
    // signal already finds the new texts.
    volumeLabel = volumeLabel_->text().toStdString();
    publisher = publisher_->text().toStdString();
    application = application_->text().toStdString();
    QDialog::accept();
}

}  // namespace brisquel::dialogs

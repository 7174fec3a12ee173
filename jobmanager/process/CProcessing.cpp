/*
 * Builds the message window and turns a dismissal into a flag that the working code polls through
 * IsCancelled. The Cancel button is connected to the reject override, so a click takes the same
 * path as Escape.
 */
#include "jobmanager/process/CProcessing.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace brisquel::jobmanager {

CProcessing::CProcessing(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("139"));
    setWindowTitle(QStringLiteral("Processing..."));
    setModal(false);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("1031"));
    text_->setWordWrap(true);
    text_->setMinimumSize(326, 52);  // 217 x 32 dialog units at the usual font
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(cancel, &QPushButton::clicked, this, &CProcessing::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(text_, 1);
    row->addWidget(cancel, 0, Qt::AlignTop);
    setLayout(row);
}

void CProcessing::SetText(std::string text) {
    text_->setText(QString::fromStdString(text));
}

// QDialog::reject is deliberately not called: it would hide the dialog. QDialog sends Escape and a
// close request here as well, so neither closes the window.
void CProcessing::reject() {
    cancelled_.store(1);
}

void CProcessing::showEvent(QShowEvent* event) {
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // A window 400 wide on an area centred at x 960 moves to x 760. This runs on every show
        // event, so a window the user has moved is centred again.
        move(area.center().x() - width() / 2, area.center().y() - height() / 2);
    }
    QDialog::showEvent(event);
}

}  // namespace brisquel::jobmanager

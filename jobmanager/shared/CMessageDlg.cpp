/*
 * Shows a status message and records the user's answer in atomic flags, without closing itself.
 * The public fields are input for Create(), which turns them into caption, text, visible buttons
 * and icon; changing the show flags or informs later has no effect until it runs again. The button
 * handlers only set flags, which the creator polls.
 */
#include "jobmanager/shared/CMessageDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "jobmanager/shared/WindowPlacement.h"

namespace brisquel::appshared {

CMessageDlg::CMessageDlg(QWidget* parent, QString caption)
    : QDialog(parent),
      caption_(std::move(caption)),
      iconLabel_(new QLabel(this)),
      messageLabel_(new QLabel(this)),
      continueButton_(new QPushButton(QStringLiteral("Continue"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
    iconLabel_->setObjectName(QStringLiteral("1074"));
    messageLabel_->setObjectName(QStringLiteral("1031"));
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_->setWordWrap(true);
    messageLabel_->setMinimumSize(282, 81);
    continueButton_->setObjectName(QStringLiteral("1059"));
    cancelButton_->setObjectName(QStringLiteral("1057"));
    // Without auto-default, the Enter key does not press a button that lacks the focus.
    continueButton_->setAutoDefault(false);
    cancelButton_->setAutoDefault(false);
    connect(continueButton_, &QPushButton::clicked, this, &CMessageDlg::OnContinue);
    connect(cancelButton_, &QPushButton::clicked, this, &CMessageDlg::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(iconLabel_, 0, Qt::AlignTop);
    top->addWidget(messageLabel_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(continueButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

void CMessageDlg::Create() {
    setWindowTitle(caption_);
    SetMessage(message);
    continueButton_->setVisible(showContinue != 0);
    cancelButton_->setVisible(showCancel != 0);
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    // informs wins over the buttons. Without it, showCancel = 1 alone is enough for the error
    // icon, and the exclamation needs both flags at 0.
    if (informs) {
        icon_ = Icon::Information;
    } else if (showContinue == 0 && showCancel == 0) {
        icon_ = Icon::Exclamation;
        pixmap = QStyle::SP_MessageBoxWarning;
    } else {
        icon_ = Icon::Error;
        pixmap = QStyle::SP_MessageBoxCritical;
    }
    const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    iconLabel_->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(extent, extent));
    CentreOnDesktop(*this);
}

void CMessageDlg::SetMessage(const QString& text) {
    message = text;
    QString shown = text;
    // Only the displayed copy gets plain line feeds; message keeps the text as it was given.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    messageLabel_->setText(shown);
}

void CMessageDlg::OnContinue() {
    continuePressed_.store(1);
}

// Does not call QDialog::reject(), so the window stays up. Qt also sends the closing of a visible
// dialog through here, so a close() counts as Cancel and is refused; hiding or deleting the window
// takes it down. The class never clears the pressed flags.
void CMessageDlg::reject() {
    cancelPressed_.store(1);
    cancelButton_->setText(QStringLiteral("Canceling"));
    cancelButton_->setEnabled(false);
    continueButton_->setEnabled(false);
}

}  // namespace brisquel::appshared

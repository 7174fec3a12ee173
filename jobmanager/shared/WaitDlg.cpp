/*
 * Shows how long a device has not answered and lets the user cancel the wait. The caller drives
 * it: texts are stored first, and each SetTime call paints them, lets pending events run and
 * reports whether to go on. Cancel only raises a flag, which the next SetTime turns into 0.
 */
#include "jobmanager/shared/WaitDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "common/TraceWriter.h"
#include "jobmanager/shared/WindowPlacement.h"

namespace brisquel::appshared {

WaitDlg::WaitDlg(QWidget* parent, TraceWriter* trace)
    : QDialog(parent),
      trace_(trace),
      actionLine_(new QLabel(QStringLiteral("Action tried"), this)),
      textLine_(new QLabel(QStringLiteral("No response from drive for"), this)),
      seconds_(new QLabel(QStringLiteral("99999"), this)) {
    // Set while the window is still hidden, because changing window flags hides a visible one.
    MakeTopmost(*this);
    actionLine_->setObjectName(QStringLiteral("16032"));
    textLine_->setObjectName(QStringLiteral("1031"));
    seconds_->setObjectName(QStringLiteral("16031"));
    seconds_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    seconds_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    seconds_->setMinimumWidth(60);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The button takes the same overridden reject as Escape, so both only raise the flag.
    connect(buttons, &QDialogButtonBox::rejected, this, &WaitDlg::reject);
    auto* layout = new QGridLayout(this);
    layout->addWidget(actionLine_, 0, 0, 1, 3);
    layout->addWidget(textLine_, 1, 0);
    layout->addWidget(seconds_, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("seconds."), this), 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Retrying..."), this), 2, 0, 1, 3);
    layout->addWidget(buttons, 3, 0, 1, 3, Qt::AlignCenter);
    Trace("WaitDlg::OnInitDialog");
    // Comes after the layout is filled, since centring first fits the window to its contents.
    CentreOnDesktop(*this);
}

void WaitDlg::Trace(const char* method) const {
    if (trace_) trace_->Write(method);
}

void WaitDlg::SetAction(std::string action) {
    Trace("WaitDlg::SetAction");
    action_ = std::move(action);
}

void WaitDlg::SetText(std::string text) {
    Trace("WaitDlg::SetText");
    text_ = std::move(text);
}

int WaitDlg::SetTime(unsigned seconds) {
    Trace("WaitDlg::SetTime");
    if (cancelled_.load()) return 0;
    const QString action = QString::fromStdString(action_);
    actionLine_->setText(action);
    textLine_->setText(QString::fromStdString(text_));
    seconds_->setText(QString::number(seconds));
    // The action is inserted last, so a "%1" inside its text is not taken for a placeholder.
    setWindowTitle(QStringLiteral("%1 seconds, %2").arg(seconds).arg(action));
    // A click on Cancel is delivered here, so reject can run inside this call. The call still
    // returns 1; the next one returns 0.
    QCoreApplication::processEvents();
    return 1;
}

void WaitDlg::reject() {
    Trace("WaitDlg::OnCancel");
    cancelled_.store(true);
}

}  // namespace brisquel::appshared

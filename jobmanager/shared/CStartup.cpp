/*
 * Shows start-up status in a topmost window whose text and bar are set from outside. Both setters
 * trace their name, change the child widget and repaint at once.
 */
#include "jobmanager/shared/CStartup.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "common/TraceWriter.h"
#include "jobmanager/shared/WindowPlacement.h"

namespace brisquel::appshared {

CStartup::CStartup(QWidget* parent, TraceWriter* trace)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint),
      trace_(trace),
      text_(new QLabel(QStringLiteral("Startup Text"), this)),
      progress_(new QProgressBar(this)) {
    text_->setObjectName(QStringLiteral("16018"));
    text_->setWordWrap(true);
    text_->setMinimumSize(315, 63);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    progress_->setObjectName(QStringLiteral("1021"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(progress_);
    Trace("CStartup::OnInitDialog");
    CentreOnDesktop(*this);
}

void CStartup::Trace(const char* method) const {
    // The trace is optional; with a null pointer nothing is written.
    if (trace_) trace_->Write(method);
}

void CStartup::SetText(std::string text) {
    Trace("CStartup::SetText");
    text_->setText(QString::fromStdString(text));
    // repaint() draws now, whereas update() would wait for the event loop, which a busy start-up
    // may not reach soon.
    repaint();
}

void CStartup::SetProgress(int position) {
    Trace("CStartup::SetProgress");
    // QProgressBar ignores values outside 0 to 100, so 120 leaves the bar where it was.
    progress_->setValue(position);
    repaint();
}

}  // namespace brisquel::appshared

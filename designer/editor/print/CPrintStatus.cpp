/*
 * Shows the progress of a print that runs on the GUI thread and collects the user's wish to
 * cancel. The print calls Begin, then Page and Cancelled as it goes, and End last; events are
 * pumped in between, as otherwise the window would neither repaint nor see a click.
 */
#include "designer/editor/print/CPrintStatus.h"

#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "designer/controls/ControlId.h"

namespace brisquel::designer {
namespace {

// Text beyond 1023 bytes is cut. A format with one %s may leave `b` out, since surplus arguments
// are ignored.
QString Format(const char* format, const std::string& a, const std::string& b = {}) {
    char text[1024];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return QString::fromUtf8(text);
}

}  // namespace

CPrintStatus::CPrintStatus(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Printing");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    animation_ = new QProgressBar(this);  // a busy bar stands for the animation
    animation_->setRange(0, 0);
    animation_->setTextVisible(false);
    SetControlId(animation_, 1052);
    device_ = new QLabel(this);
    SetControlId(device_, 1058);
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    SetControlId(progress_, 1140);
    percent_ = new QLabel("100 %", this);
    SetControlId(percent_, 1055);
    auto* spare = new QLabel(this);
    SetControlId(spare, 1060);
    auto* cancel = new QPushButton("cancel", this);
    SetControlId(cancel, 2);
    for (QWidget* w :
         std::initializer_list<QWidget*>{animation_, device_, progress_, percent_, spare, cancel})
        layout->addWidget(w);
    // Just sets the flag and hides; the parent stays disabled until the print calls End.
    connect(cancel, &QPushButton::clicked, this, [this] {
        userAbort = true;
        hide();
    });
}

void CPrintStatus::Begin(int copies, const std::string& document, const std::string& device) {
    userAbort = false;
    setWindowTitle(Format("Printing %s...", document));
    device_->setText(Format("Printing %s on %s", document, device));
    progress_->setRange(0, copies);
    progress_->setValue(0);
    if (parentWidget() != nullptr) parentWidget()->setEnabled(false);
    // Disabling the parent also disables its child windows, so this one is enabled again
    // afterwards; in the other order Cancel would be dead.
    setEnabled(true);
    show();
    QApplication::processEvents();
}

void CPrintStatus::Page(int page, int percent) {
    // The bar counts against `copies` from Begin, so 2 of 4 fills half; the percentage label is
    // set separately.
    progress_->setValue(page);
    percent_->setText(QString::asprintf("%d %%", percent));
    progress_->repaint();
    QApplication::processEvents();
}

bool CPrintStatus::Cancelled() {
    // Delivers a waiting click first, so that the flag read next includes it.
    QApplication::processEvents();
    return userAbort;
}

void CPrintStatus::End() {
    if (parentWidget() != nullptr) parentWidget()->setEnabled(true);
    hide();
}

}  // namespace brisquel::designer

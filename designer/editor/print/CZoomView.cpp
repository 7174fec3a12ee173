/*
 * Shows the label area zoomed in a scrolling viewport, converts points between logical units and
 * pixels, and starts prints. Two sizes carry the state: totalLogical_, set in InitZoom, and
 * totalDevice_, recomputed from zoomFactor and the widget's size; painting and point conversion go
 * by their ratio plus LabelOrigin. A zoom change runs through ApplyZoom, which sizes, sets the
 * scroll ranges and then centres. InitZoom has to run before the mapping is useful, as
 * totalLogical_ is 1 x 1 until then. Print wraps PrintLabel with the chooser, the status window
 * and the failure message.
 */
#include "designer/editor/print/CZoomView.h"
#include "designer/editor/print/PrnFilePrintBackend.h"

#include <QPainter>
#include <QScrollBar>

#include "designer/editor/print/CPrintStatus.h"
#include "designer/editor/print/ZoomMath.h"
#include "platform/ui/Pictures.h"

namespace brisquel::designer {

// The document is held by reference and must outlive the view. The window title is taken once
// here, so a later change of documentTitle reaches new print jobs but not the title bar.
CZoomView::CZoomView(CDrawDoc& doc, QWidget* parent) : QAbstractScrollArea(parent), doc_(doc) {
    setWindowTitle(QString::fromStdString(documentTitle));
}

void CZoomView::InitZoom() {
    zoomFactor = kFitZoom;
    const PixelSize area =
        doc_.GetAreaSize(doc_.FindTemplateObject(-1), logicalResolution.width(), logicalResolution.height());
    // At least 1 each way, because PrepareLogicalPainter divides by these sizes.
    totalLogical_ = QSize(std::max(area.width, 1), std::max(area.height, 1));
    CalcDeviceSize();
    UpdateScrollSizes();
}

void CZoomView::CalcDeviceSize() {
    const PixelSize area = doc_.GetAreaSize(doc_.FindTemplateObject(-1), 100, 100);
    // Takes the size of the whole widget, not of the viewport, so the result does not shift when
    // scroll bars appear or vanish.
    totalDevice_ = designer::CalcDeviceSize(size(), QSize(area.width, area.height), zoomFactor);
    if (totalDevice_.isEmpty()) totalDevice_ = QSize(1, 1);
}

void CZoomView::UpdateScrollSizes() {
    const ScrollSizes steps = CalcScrollSizes(totalDevice_);
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, totalDevice_.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, totalDevice_.height() - view.height()));
    horizontalScrollBar()->setPageStep(std::max(1, steps.page.width()));
    verticalScrollBar()->setPageStep(std::max(1, steps.page.height()));
    horizontalScrollBar()->setSingleStep(std::max(1, steps.line.width()));
    verticalScrollBar()->setSingleStep(std::max(1, steps.line.height()));
    viewport()->update();
}

bool CZoomView::ZoomIn(const QPoint* logical, double factor) {
    // Without a point the middle of the viewport is kept. It must be read before ApplyZoom
    // replaces totalDevice_, which the conversion uses.
    const QPoint centre = logical != nullptr ? *logical : GetLogicalCenter();
    zoomFactor = ClampZoom(zoomFactor * factor);
    return ApplyZoom(centre.x(), centre.y());
}

bool CZoomView::ZoomOut(const QPoint* logical, double factor) {
    const QPoint centre = logical != nullptr ? *logical : GetLogicalCenter();
    // A zero or negative factor leaves the zoom as it is and so never divides; the view is still
    // laid out and centred again.
    if (factor > 0) zoomFactor = ClampZoom(zoomFactor / factor);
    return ApplyZoom(centre.x(), centre.y());
}

bool CZoomView::ZoomToFit() {
    zoomFactor = kFitZoom;
    return ApplyZoom(0, 0);
}

bool CZoomView::ApplyZoom(int x, int y) {
    // The order matters: the scroll ranges come from the new device size, and a scroll bar clamps
    // setValue to its range, so centring first would be cut to the old range.
    CalcDeviceSize();
    UpdateScrollSizes();
    CenterOnLogicalPoint(x, y);
    return true;
}

void CZoomView::CenterOnLogicalPoint(int x, int y) {
    const QPoint device = LogicalToDevice(QPoint(x, y), totalLogical_, totalDevice_);
    const QSize view = viewport()->size();
    // Puts the point in the middle of the viewport: device x 900 in a view 400 wide gives 700, so
    // the point shows at 200. Near an edge the bar clamps the value and the point stays off
    // centre.
    horizontalScrollBar()->setValue(device.x() - view.width() / 2);
    verticalScrollBar()->setValue(device.y() - view.height() / 2);
}

QPoint CZoomView::LabelOrigin() const {
    const QSize view = viewport()->size();
    // A label 300 wide in a view of 500 starts at 100; one 900 wide, scrolled by 250, starts at
    // -250.
    const int x = totalDevice_.width() < view.width() ? (view.width() - totalDevice_.width()) / 2
                                                      : -horizontalScrollBar()->value();
    const int y = totalDevice_.height() < view.height() ? (view.height() - totalDevice_.height()) / 2
                                                        : -verticalScrollBar()->value();
    return {x, y};
}

QPoint CZoomView::GetLogicalCenter() const {
    QPoint centre(viewport()->width() / 2, viewport()->height() / 2);
    ClientToLogical(&centre, 1);
    return centre;
}

void CZoomView::ClientToLogical(QPoint* points, int count) const {
    const QPoint origin = LabelOrigin();
    for (int i = 0; i < count; ++i)
        points[i] = DeviceToLogical(points[i] - origin, totalLogical_, totalDevice_);
}

QPoint CZoomView::LogicalToClient(QPoint logical) const {
    return LogicalToDevice(logical, totalLogical_, totalDevice_) + LabelOrigin();
}

void CZoomView::PrepareLogicalPainter(QPainter& painter) const {
    const QPoint origin = LabelOrigin();
    const double sx = double(totalDevice_.width()) / totalLogical_.width();
    const double sy = double(totalDevice_.height()) / totalLogical_.height();
    // The origin moves to the middle of the zoomed label before scaling, so this shift is in
    // pixels; the negative y scale then turns the axis up. With 1200 logical units on 600 pixels,
    // y = 100 lands 50 pixels above the middle.
    painter.translate(origin.x() + totalDevice_.width() / 2.0, origin.y() + totalDevice_.height() / 2.0);
    painter.scale(sx, -sy);
}

void CZoomView::SetZoomMode(int mode) {
    if (mode == zoomMode) return;
    zoomMode = mode;
    // The zoom cursor is the magnifier of picture 149, its hot spot at the lens's centre.
    viewport()->setCursor(mode != 0 ? ui::PictureCursor(149, QPoint(12, 12), devicePixelRatioF())
                                    : QCursor(Qt::ArrowCursor));
}

int CZoomView::PrintLabel(const std::string& picture, const std::string& printer, bool wholePage,
                          PrintBackend& backend, int copies, PrintProgress* progress) {
    PrintRequest request;
    request.printer = printer;
    request.picture = picture;
    request.wholePage = wholePage;
    request.copies = copies;
    request.title = documentTitle;
    // Just the id is passed on, so a job aborted after its start still gives a positive number.
    return designer::PrintLabel(doc_, request, backend, progress).jobId;
}

int CZoomView::Print(PrintChooser& chooser, PrintBackend& backend, ui::Prompter& prompter,
                     const std::string& printer) {
    const auto choice = chooser.Choose(printer);
    // A cancelled dialog and an empty printer name both end here, so printing to a file needs a
    // printer name too.
    if (!choice || choice->printer.empty()) return -1;
    CPrintStatus status(window());
    PrnFilePrintBackend toFile(choice->outputFile);
    PrintBackend& target = choice->outputFile.empty() ? backend : toFile;
    const int result = PrintLabel("", choice->printer, false, target, choice->copies, &status);
    // The empty picture selects the label document. Of the failures, -2 alone is told to the user;
    // -1 is returned silently.
    if (result == -2) prompter.Ok("Failed to start print job.", "Glimmerpad");
    return result;
}

void CZoomView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(128, 128, 128));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    PrepareLogicalPainter(painter);
    AreaView view;
    doc_.Draw(painter, logicalResolution.width(), logicalResolution.height(), false, true, false, &view);
}

void CZoomView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    CalcDeviceSize();
    UpdateScrollSizes();
}

void CZoomView::scrollContentsBy(int, int) {
    // Repaints everything instead of shifting pixels: LabelOrigin reads the scroll bars at each
    // paint, so the new position needs no other state.
    viewport()->update();
}

}  // namespace brisquel::designer

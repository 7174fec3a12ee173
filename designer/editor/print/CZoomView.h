#pragma once

#include <string>

#include <QAbstractScrollArea>

#include "designer/document/DrawDoc.h"
#include "designer/editor/print/PrintChooser.h"
#include "designer/editor/print/PrintEngine.h"
#include "platform/ui/Prompter.h"

namespace brisquel::designer {

// The scroll view that shows the current label area zoomed: fit to the window, zoom in and
// out around a logical point, scroll steps, centring. Logical units are 1/300 inch with y up
// and the origin at the centre of the area. It is also the entry of the print engine.
class CZoomView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CZoomView(CDrawDoc& doc, QWidget* parent = nullptr);

    std::string documentTitle = kDocumentTitle;
    int zoomMode = 0;  // 0 none, 1 zoom in, 2 zoom out
    double zoomFactor = 0.99;
    QSize logicalResolution{300, 300};

    void InitZoom();
    void CalcDeviceSize();
    void UpdateScrollSizes();
    bool ZoomIn(const QPoint* logical, double factor);
    bool ZoomOut(const QPoint* logical, double factor);
    bool ZoomToFit();
    bool ApplyZoom(int x, int y);
    void CenterOnLogicalPoint(int x, int y);
    QPoint GetLogicalCenter() const;
    void ClientToLogical(QPoint* points, int count) const;
    // The other way: a logical point to viewport pixels.
    QPoint LogicalToClient(QPoint logical) const;
    // Maps a painter on the viewport to logical units (y up), as the view paints the label.
    void PrepareLogicalPainter(QPainter& painter) const;
    void SetZoomMode(int mode);

    // The interactive print: the chooser picks printer and copies (starting with `printer`),
    // the status window shows the copies going out with Cancel, and a job that cannot be
    // started is told through the prompter. Gives the job id, -1 or -2.
    int Print(PrintChooser& chooser, PrintBackend& backend, ui::Prompter& prompter,
              const std::string& printer);
    // Prints through `backend` (see PrintLabel); `progress` null prints with no window.
    int PrintLabel(const std::string& picture, const std::string& printer, bool wholePage,
                   PrintBackend& backend, int copies = 1, PrintProgress* progress = nullptr);

    QSize TotalLogicalSize() const { return totalLogical_; }
    QSize TotalDeviceSize() const { return totalDevice_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Where the zoomed label's top-left corner is in the viewport (centred when smaller).
    QPoint LabelOrigin() const;

    CDrawDoc& doc_;
    QSize totalLogical_{1, 1};
    QSize totalDevice_{1, 1};
};

}  // namespace brisquel::designer

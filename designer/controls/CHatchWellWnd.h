#pragma once

#include <QPushButton>

#include "designer/controls/ColourRef.h"

namespace brisquel::designer {

// The grid of the 53 hatch patterns on the pattern page, each cell painted with the page's
// foreground and background colours. Hovering over a cell selects it (notify with
// UWM_HATCH_HIGHLIGHT); a click on a cell confirms it (UWM_HATCH_CHOSEN). Both carry the
// selection.
class CHatchWellWnd : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kCount = 53;
    static constexpr int kBox = 30;

    explicit CHatchWellWnd(QWidget* parent = nullptr);

    // Sets 9 columns and 6 rows and resizes the well to them, keeping its position.
    void LayOut();
    // The cell under a client point, -1 for none.
    int CellAt(QPoint client) const;
    QRect CellRect(int cell) const;

    int Highlighted() const { return highlighted_; }

    int selection = 0;
    int count = kCount;
    int columns = 9;
    int rows = 6;
    int boxSize = kBox;
    int margin;
    Argb foreground = 0xFF0000FF;
    Argb background = 0xFF00FF00;

signals:
    void notify(int code, int hatch);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int highlighted_ = -1;
};

}  // namespace brisquel::designer

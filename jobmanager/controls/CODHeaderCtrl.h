#pragma once

#include <QHeaderView>
#include <QLine>
#include <array>

namespace brisquel::controls {

// The two one-pixel lines of the sort mark at an item's right end: highlight and shadow,
// each as a polyline (up to three points). Ascending points up, descending down. m is the
// margin (twice a space's width), r the item's right edge, b its bottom. Pure.
struct SortMark {
    std::array<QPoint, 3> highlight{};
    int highlightPoints = 0;
    std::array<QPoint, 3> shadow{};
    int shadowPoints = 0;
};
SortMark SortMarkLines(int right, int bottom, int margin, bool ascending);

// The list's header: draws its items itself, the sort column with a sort mark and its text
// moved left to make room for it. GUI thread only.
class CODHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CODHeaderCtrl(QWidget* parent = nullptr);

    // Marks the column; returns the previous sort column. The previous one is drawn without
    // a mark from then on.
    int SetSortImage(int column, bool ascending);
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return ascending_; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // The room paintSection gives a caption: its text between the margins, and the sort
    // mark's room on the sort column. Sizing a column to its contents then shows the whole
    // caption.
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    int sortColumn_ = -1;
    bool ascending_ = true;
};

}  // namespace brisquel::controls

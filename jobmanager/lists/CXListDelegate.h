#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QPalette>
#include <QStyledItemDelegate>

namespace brisquel::lists {

class CXListCtrl;
struct XListCell;

// Every second row (1, 3, 5 ...) is shaded: each channel times 0.9, truncated.
QColor DarkenOddRow(const QColor& colour);

struct CellColours {
    QColor text;
    QColor background;
};

// How a row's selection shows in a cell.
struct SelectionState {
    bool selected = false;
    bool fullRowSelect = true;
    bool listHasFocus = false;
    bool showSelectionAlways = false;
};

// The colours a check box or text cell is drawn in, from its own (already shaded) colours.
// With full-row selection a selected row turns to highlight text on highlight, except that
// columns 2, 3 and 5 keep a text colour that is not a grey, so that the queue's red and
// yellow warnings stay readable in the selected row.
CellColours SelectionColours(const CellColours& own, const SelectionState& state, int column,
                             const QPalette& palette);

// The text a text cell of that width shows: the whole text when it fits, else its start and
// "…" (the whole text stays in the cell's tooltip).
QString ShownCellText(const QFontMetrics& metrics, const QString& text, int cellWidth);

// Draws the cells of a CXListCtrl from their records: text, check box or progress bar.
// GUI thread only.
class CXListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CXListDelegate(CXListCtrl& list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    void DrawText(QPainter& painter, const QRect& cell, const XListCell& record, const CellColours& colours,
                  Qt::Alignment alignment) const;
    void DrawCheckbox(QPainter& painter, const QRect& cell, const XListCell& record,
                      const CellColours& colours) const;
    void DrawProgress(QPainter& painter, const QRect& cell, const XListCell& record,
                      const CellColours& colours) const;

    CXListCtrl& list_;
};

}  // namespace brisquel::lists

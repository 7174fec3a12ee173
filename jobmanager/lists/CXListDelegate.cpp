/*
 * Paints each cell straight from its record in the list's model, without the style's own item
 * drawing. The paint method fetches the record, darkens the background of odd rows and hands the
 * cell to one routine: progress bar first, then check box, then plain text. Selection colours are
 * worked out after the darkening and only for the last two, so a progress cell looks the same
 * whether or not its row is selected. All drawing happens in a saved painter state clipped to the
 * cell.
 */
#include "jobmanager/lists/CXListDelegate.h"

#include <QPainter>
#include <algorithm>

#include "jobmanager/lists/CXListCtrl.h"
#include "jobmanager/lists/ProgressText.h"

namespace brisquel::lists {
namespace {

// Black and white count as grey too, so ordinary black text gives way to the highlight text colour
// in a selected row, while a red of (255, 0, 0) can stay.
bool IsGrey(const QColor& colour) {
    return colour.red() == colour.green() && colour.green() == colour.blue();
}

// Right and bottom are exclusive: edges 3, 2, 53, 19 fill columns 3 to 52 and rows 2 to 18. An
// empty or inverted area draws nothing.
void FillRect(QPainter& painter, int left, int top, int right, int bottom, const QColor& colour) {
    if (right > left && bottom > top) painter.fillRect(QRect(left, top, right - left, bottom - top), colour);
}

// Both end points are painted, unlike the edges of FillRect, so a caller holding an exclusive edge
// passes it minus one.
void Line(QPainter& painter, int x1, int y1, int x2, int y2) {
    painter.drawLine(x1, y1, x2, y2);
}

}  // namespace

QColor DarkenOddRow(const QColor& colour) {
    // Multiplying before dividing matters in integer arithmetic, as 9 / 10 alone would be 0. A
    // channel of 255 gives 2295 / 10 = 229.
    return QColor(colour.red() * 9 / 10, colour.green() * 9 / 10, colour.blue() * 9 / 10);
}

CellColours SelectionColours(const CellColours& own, const SelectionState& state, int column,
                             const QPalette& palette) {
    if (!state.selected) return own;
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightText = palette.color(QPalette::Active, QPalette::HighlightedText);
    if (state.fullRowSelect) {
        const bool keepsText = (column == 2 || column == 3 || column == 5) && !IsGrey(own.text);
        return {keepsText ? own.text : highlightText, highlight};
    }
    // Without full-row selection only column 0 can show that the row is selected. Focus is tested
    // first, so the button colours appear only in an unfocused list that has the option set.
    if (column != 0) return own;
    if (state.listHasFocus) return {highlightText, highlight};
    if (state.showSelectionAlways)
        return {palette.color(QPalette::Active, QPalette::WindowText),
                palette.color(QPalette::Active, QPalette::Button)};
    return own;
}

// A cell 50 pixels wide leaves 48 for the text. The lower bound of 0 keeps a cell narrower than
// the margin from passing a negative width. DrawText shifts its area by the same 2 pixels, so the
// two must change together.
QString ShownCellText(const QFontMetrics& metrics, const QString& text, int cellWidth) {
    // The text starts 2 pixels into the cell.
    return metrics.elidedText(text, Qt::ElideRight, std::max(cellWidth - 2, 0));
}

CXListDelegate::CXListDelegate(CXListCtrl& list) : QStyledItemDelegate(&list), list_(list) {}

void CXListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const XListCell* record = list_.Model().Cell(index.row(), index.column());
    if (!record) return;
    CellColours colours{record->textColour, record->backgroundColour};
    if (index.row() % 2 == 1) colours.background = DarkenOddRow(colours.background);

    painter->save();
    // The text beside a check box is not shortened to fit, so this clip is what keeps it out of
    // the next cell.
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    if (record->progressOn) {
        DrawProgress(*painter, option.rect, *record, colours);
    } else {
        SelectionState state;
        const bool dropTarget = index.row() == list_.DropHighlight();
        state.selected = dropTarget || option.state.testFlag(QStyle::State_Selected);
        state.fullRowSelect = list_.FullRowSelect();
        state.listHasFocus = dropTarget || list_.hasFocus();
        state.showSelectionAlways = list_.ShowSelectionAlways();
        const CellColours shown = SelectionColours(colours, state, index.column(), list_.palette());
        if (record->checkbox != -1)
            DrawCheckbox(*painter, option.rect, *record, shown);
        else
            DrawText(*painter, option.rect, *record, shown, list_.Model().ColumnAlignment(index.column()));
    }
    painter->restore();
}

void CXListDelegate::DrawText(QPainter& painter, const QRect& cell, const XListCell& record,
                              const CellColours& colours, Qt::Alignment alignment) const {
    painter.fillRect(cell, colours.background);
    if (record.text.isEmpty()) return;
    painter.setPen(colours.text);
    const QRect area = cell.adjusted(2, 0, 0, 0);
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    painter.drawText(
        area,
        static_cast<int>((horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter) | Qt::TextSingleLine,
        ShownCellText(painter.fontMetrics(), record.text, cell.width()));
}

void CXListDelegate::DrawCheckbox(QPainter& painter, const QRect& cell, const XListCell& record,
                                  const CellColours& colours) const {
    // Edges as the list's own coordinates: right and bottom exclusive.
    const int l = cell.left(), t = cell.top(), r = cell.left() + cell.width(), b = cell.top() + cell.height();
    painter.fillRect(cell, colours.background);

    // The box follows the row height. With a cell at 0, 0 that is 100 wide and 20 high, side is
    // 19; without text boxLeft is 50 - 9 - 1 = 40, then 41 after the increment, and boxRight is
    // 59, so the frame covers columns 41 to 58. With text the frame starts at column 10 instead.
    const int side = b - 1 - t;
    int boxLeft = l + 9;
    if (record.text.isEmpty()) boxLeft = l + (r - l) / 2 - side / 2 - 1;
    const QPalette& palette = list_.palette();
    FillRect(painter, boxLeft, t, boxLeft + side, t + side, palette.color(QPalette::Active, QPalette::Base));
    ++boxLeft;
    const int boxRight = boxLeft + side - 1;  // exclusive right edge after the move
    const int boxBottom = t + side;
    // Sunken edge: shadow and dark shadow at the top and left, highlight and face at the
    // bottom and right.
    painter.setPen(palette.color(QPalette::Active, QPalette::Mid));
    Line(painter, boxLeft, t, boxRight - 1, t);
    Line(painter, boxLeft, t, boxLeft, boxBottom - 1);
    painter.setPen(palette.color(QPalette::Active, QPalette::Light));
    Line(painter, boxLeft, boxBottom - 1, boxRight - 1, boxBottom - 1);
    Line(painter, boxRight - 1, t, boxRight - 1, boxBottom - 1);
    painter.setPen(palette.color(QPalette::Active, QPalette::Shadow));
    Line(painter, boxLeft + 1, t + 1, boxRight - 2, t + 1);
    Line(painter, boxLeft + 1, t + 1, boxLeft + 1, boxBottom - 2);
    painter.setPen(palette.color(QPalette::Active, QPalette::Button));
    Line(painter, boxLeft + 1, boxBottom - 2, boxRight - 2, boxBottom - 2);
    Line(painter, boxRight - 2, t + 1, boxRight - 2, boxBottom - 2);

    if (record.checkbox == 1) {
        painter.setPen(QColor(0, 0, 0));
        // The tick is seven vertical strokes, each 3 pixels high, drawn from right to left: four
        // step down from offset 9 to 6, then three step back up from offset 5 to 3. Its size is
        // fixed and does not grow with the box.
        int x = boxLeft + 9;
        int y = t + 3;
        for (int stroke = 0; stroke < 4; ++stroke, --x, ++y) Line(painter, x, y, x, y + 2);
        for (int stroke = 0; stroke < 3; ++stroke, --x, --y) Line(painter, x, y, x, y + 2);
    }

    if (!record.text.isEmpty()) {
        painter.setPen(colours.text);
        const int textLeft = boxRight + 4;
        if (r > textLeft)
            painter.drawText(QRect(textLeft, t, r - textLeft, b - t),
                             static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                             record.text);
    }
}

void CXListDelegate::DrawProgress(QPainter& painter, const QRect& cell, const XListCell& record,
                                  const CellColours& colours) const {
    const QPalette& palette = list_.palette();
    const int l = cell.left() + 1;
    const int t = cell.top();
    // Here r and b are the border's own pixels, not exclusive edges. The outermost pixel column on
    // either side of the cell is left unpainted.
    const int r = cell.left() + cell.width() - 2;
    const int b = cell.top() + cell.height() - 1;

    painter.setPen(palette.color(QPalette::Active, QPalette::Mid));
    Line(painter, l, b, r, b);
    Line(painter, l, t, r, t);
    Line(painter, l, t, l, b);
    Line(painter, r, t, r, b);

    FillRect(painter, l + 1, t + 1, r, b, QColor(224, 224, 224));
    painter.setPen(QColor(0, 0, 0));
    Line(painter, l + 1, t + 1, r - 1, t + 1);
    Line(painter, l + 1, t + 1, l + 1, b - 1);

    // A negative percent stops here, after the frame and trough, which gives the empty bar.
    if (record.percent < 0) return;
    const int percent = std::min(record.percent, 100);
    // This is an exclusive edge. In a cell at 0 that is 105 wide, l is 1 and r is 103, so 50 %
    // gives 3 + 100 * 50 / 100 = 53 and fills columns 3 to 52. At 100 % it equals r and the fill
    // stops just short of the border.
    const int barRight = l + 2 + (r - l - 2) * percent / 100;
    FillRect(painter, l + 2, t + 2, barRight, b, palette.color(QPalette::Active, QPalette::Highlight));
    if (!record.showProgressText) return;

    const QString text = FormatProgressText(record.percent, record.progressText);
    const QRect textArea(l + 1, t + 2, (r - 1) - (l + 1), (b - 1) - (t + 2));
    const int flags = static_cast<int>(Qt::AlignHCenter | Qt::AlignVCenter) | Qt::TextSingleLine;
    // The text is drawn twice in the same rectangle, so the letters line up: once clipped to the
    // filled part in the background colour, once clipped to the rest in the text colour.
    // Intersecting keeps the cell's clip in force.
    painter.save();
    painter.setClipRect(QRect(l + 2, t + 2, barRight - (l + 2), b - (t + 2)), Qt::IntersectClip);
    painter.setPen(colours.background);
    painter.drawText(textArea, flags, text);
    painter.restore();
    painter.save();
    painter.setClipRect(QRect(barRight, t + 2, r - barRight, b - (t + 2)), Qt::IntersectClip);
    painter.setPen(colours.text);
    painter.drawText(textArea, flags, text);
    painter.restore();
}

}  // namespace brisquel::lists

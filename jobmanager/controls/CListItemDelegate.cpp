/*
 * Paints one list cell at a time, taking everything it shows from the model's roles and from the
 * image and alignment lists held by the delegate. Painting goes from the back to the front:
 * background, then a cell's own drawing object, which ends the work early, or else the images, the
 * text, the note and the focus frame. The running left edge carries the room used by the images
 * over to the text. sizeHint and paint share the same icon height, so a row with a note is tall
 * enough for both of its lines.
 */
#include "jobmanager/controls/CListItemDelegate.h"

#include <QAbstractItemView>
#include <QPainter>

#include "jobmanager/controls/CUIListCtrlData.h"
#include "jobmanager/controls/CUIListModel.h"
#include "jobmanager/controls/TextShortening.h"

namespace brisquel::controls {
namespace {

constexpr int kSmallIcon = 16;

// Image numbers count from 1, so 0 can stand for no image. With three images, 3 gives images[2],
// while 0 and 4 both give a null icon, which the callers skip.
QIcon Pick(const std::vector<QIcon>& images, int oneBased) {
    if (oneBased < 1 || oneBased > static_cast<int>(images.size())) return {};
    return images[static_cast<std::size_t>(oneBased - 1)];
}

}  // namespace

CListItemDelegate::CListItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize CListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A note needs a second line below the icon: with a font height of 14 the row is at least 16 +
    // 1 + 14 + 2 = 33 pixels high.
    if (!index.data(CUIListModel::NoteRole).toString().isEmpty())
        size.setHeight(std::max(size.height(), kSmallIcon + 1 + option.fontMetrics.height() + 2));
    return size;
}

void CListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The role carries the record's address as an integer. An index without one yields 0, hence a
    // null pointer, which is tested before use.
    const auto* record =
        reinterpret_cast<const CUIListCtrlData*>(index.data(CUIListModel::RecordRole).value<quintptr>());
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus || option.state & QStyle::State_Active;
    const QPalette& palette = option.palette;
    painter->save();

    QColor textColour = index.data(Qt::ForegroundRole).value<QColor>();
    QColor background = index.data(Qt::BackgroundRole).value<QColor>();
    // A fully transparent colour counts as unset, otherwise the text would be invisible.
    if (!textColour.isValid() || textColour.alpha() == 0) textColour = palette.color(QPalette::Text);
    if (!background.isValid()) background = palette.color(QPalette::Base);
    QRect rect = option.rect;
    if (selected && focused) {
        painter->fillRect(rect, palette.color(QPalette::Highlight));
        textColour = palette.color(QPalette::HighlightedText);
    } else {
        painter->fillRect(rect, background);
        if (selected) {
            painter->setPen(palette.color(QPalette::Highlight));
            // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is
            // shrunk to stay inside the cell.
            painter->drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }

    const int column = index.column();
    if (record && column < CUIListCtrlData::kMinCells) {
        if (CellDrawer* drawer = record->DrawingObject(column)) {
            drawer->Draw(*painter, rect, selected);
            // This early exit needs its own restore to balance the save above.
            painter->restore();
            return;
        }
    }
    const auto font = index.data(Qt::FontRole);
    // The font must be set before the metrics are taken below, since the shortening measures with
    // them.
    if (font.isValid()) painter->setFont(font.value<QFont>());

    int left = rect.left();
    if (column == 0) {
        const QIcon stateImage = Pick(stateImages_, index.data(CUIListModel::StateImageRole).toInt());
        if (!stateImage.isNull()) {
            stateImage.paint(painter, QRect(left, rect.top(), kSmallIcon, kSmallIcon));
            left += kSmallIcon;
        }
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            // The icon is centred in the first 18 pixels at most, so in a tall row with a note it
            // stays beside the first line, 1 pixel down.
            const QRect iconRect(left,
                                 rect.top() + (std::min(rect.height(), kSmallIcon + 2) - kSmallIcon) / 2,
                                 kSmallIcon, kSmallIcon);
            const bool cut = index.data(CUIListModel::CutRole).toBool();
            icon.paint(painter, iconRect);
            // Half-blend the icon with the list background (cut) or the highlight.
            if (cut || (selected && focused)) {
                // Cut wins over the highlight when both apply.
                QColor blend = cut ? palette.color(QPalette::Base) : palette.color(QPalette::Highlight);
                blend.setAlpha(128);
                painter->fillRect(iconRect, blend);
            }
            const QIcon overlay = Pick(overlayImages_, index.data(CUIListModel::OverlayRole).toInt());
            if (!overlay.isNull()) overlay.paint(painter, iconRect);
            left += kSmallIcon + 2;
        }
    }

    const QString note = column == 0 ? index.data(CUIListModel::NoteRole).toString() : QString();
    const int margin = column == 0 ? 4 : 12;
    const int inset = column == 0 ? 2 : 6;
    // For a 100-pixel cell in column 1 this is 100 - 12 = 88 wide. ShortenText gets the 12 back
    // and takes the margin off itself.
    QRect textRect(left + inset, rect.top(), rect.right() - left - 2 * inset + 1,
                   note.isEmpty() ? rect.height() : kSmallIcon + 1);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics = painter->fontMetrics();
    const TextExtent extent = [&](std::string_view part) {
        return metrics.horizontalAdvance(QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size())));
    };
    const std::string shortened =
        ShortenText(text.toStdString(), textRect.width() + 2 * inset, margin, extent);
    Qt::Alignment alignment = Qt::AlignLeft;
    if (shortened == text.toStdString() && column < static_cast<int>(alignment_.size()))
        alignment = alignment_[static_cast<std::size_t>(column)];
    painter->setPen(textColour);
    painter->drawText(textRect, static_cast<int>(alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                      QString::fromStdString(shortened));
    if (!note.isEmpty()) {
        // The note starts from the cell's edge, not from the running left edge, so it runs below
        // the images.
        const QRect noteRect(rect.left() + inset, rect.top() + kSmallIcon + 1, rect.width() - 2 * inset,
                             rect.height() - kSmallIcon - 1);
        painter->drawText(noteRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, note);
    }
    if (selected && focused && (option.state & QStyle::State_HasFocus)) {
        painter->setPen(QPen(palette.color(QPalette::HighlightedText), 1, Qt::DotLine));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

}  // namespace brisquel::controls

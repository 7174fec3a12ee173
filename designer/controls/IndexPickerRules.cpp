/*
 * Lays out the arrow grid and the line list, maps client points back to items and moves the
 * highlight by key. Drawing positions and hit tests share the same box sizes and margin, so a
 * caller must pass the same margin to both. Item numbers run from 0, row by row in the grid, and
 * -1 stands for no item.
 */
#include "designer/controls/IndexPickerRules.h"

namespace brisquel::designer {

const std::array<const char*, kArrowItemCount> kArrowNames{"No Arrow",      "Arrow",         "Open Arrow",
                                                           "Stealth Arrow", "Diamond Arrow", "Oval Arrow"};
const std::array<const char*, kLineItemCount> kLineNames{"Solid Line", "Dash Line", "Dot Line",
                                                         "Dash Dot Line", "Dash Dot Dot Line"};

std::uint32_t ArrowCapStyle(int value) {
    constexpr std::array<std::uint32_t, kArrowItemCount> styles{16, 20, 241, 242, 19, 18};
    // Values outside the table fall back to 16, the style of value 0.
    return value >= 0 && value < kArrowItemCount ? styles[static_cast<std::size_t>(value)] : 16;
}

QRect ArrowItemRect(int item, int margin) {
    // Item 4 is column 1, row 1, so with a margin of 2 its box starts at (32, 32).
    return QRect((item % kArrowColumns) * kArrowBox + margin, (item / kArrowColumns) * kArrowBox + margin,
                 kArrowBox, kArrowBox);
}

QRect LineItemRect(int item, int margin) {
    return QRect(margin, item * kLineItemHeight + margin, kLineItemWidth, kLineItemHeight);
}

QSize ArrowPopupSize(int margin) {
    return QSize(kArrowColumns * kArrowBox + 2 * margin, kArrowRows * kArrowBox + 2 * margin);
}

QSize LinePopupSize(int margin) {
    return QSize(kLineItemWidth + 2 * margin, kLineItemCount * kLineItemHeight + 2 * margin);
}

int ArrowItemAt(QPoint client, int margin) {
    // Divisions round toward zero, so the top and left margins count to the first row and
    // column. A column past the grid is no item (it would otherwise wrap into the next row).
    const int column = (client.x() - margin) / kArrowBox;
    const int row = (client.y() - margin) / kArrowBox;
    if (column < 0 || column >= kArrowColumns || row < 0) return -1;
    const int item = row * kArrowColumns + column;
    // Rows below the grid are caught here: row 2 starts at item 6, which is past the last one.
    return item < kArrowItemCount ? item : -1;
}

int LineItemAt(QPoint client, int margin) {
    // Only the height is tested, so a point beside the list still hits the item at its level. As
    // the division rounds toward zero, the top margin counts to item 0.
    const int item = (client.y() - margin) / kLineItemHeight;
    return item >= 0 && item < kLineItemCount ? item : -1;
}

int NextArrowItem(PopupKey key, int current) {
    // With nothing highlighted the list counts as row 0, column -1.
    switch (key) {
        case PopupKey::Down: {
            // From 1 this gives 4, but from 4 it gives 7, which wraps to item 0 and not to the top
            // of the column. With no highlight, -1 + 3 lands on item 2.
            const int next = current + kArrowColumns;
            return next < kArrowItemCount ? next : 0;
        }
        case PopupKey::Up: {
            const int row = current < 0 ? 0 : current / kArrowColumns;
            // From 4 this gives 1; anywhere in the top row, or with no highlight, it goes to item
            // 5.
            return row >= 1 ? current - kArrowColumns : kArrowItemCount - 1;
        }
        case PopupKey::Right:
            return current + 1 < kArrowItemCount ? current + 1 : 0;
        case PopupKey::Left:
            // Both item 0 and no highlight fall below zero here and wrap to the last item.
            return current - 1 >= 0 ? current - 1 : kArrowItemCount - 1;
    }
    return current;
}

std::optional<int> NextLineItem(PopupKey key, int current) {
    switch (key) {
        case PopupKey::Down:
            // No highlight starts at the first line, and the last line wraps to it.
            return current < 0 || current + 1 >= kLineItemCount ? 0 : current + 1;
        case PopupKey::Up:
            return current <= 0 ? kLineItemCount - 1 : current - 1;
        default:
            return std::nullopt;
    }
}

}  // namespace brisquel::designer

/*
 * Holds the colour popup's palette and computes its geometry and key movement without painting.
 * LayOutColourPopup places the text entries around the grid and fills a ColourPopupLayout, whose
 * methods then turn cell indexes into rectangles and points into entries. An entry is a single
 * int, either a palette index or one of the kEntry constants. Layout and hit testing skip the text
 * entries whose flag is off.
 */
#include "designer/controls/ColourPopupRules.h"

#include <algorithm>

namespace brisquel::designer {

// The order matters: a colour's position is its cell index, counted row by row from the top left.
const std::array<NamedColour, kPopupColourCount> kPopupColours{{
    {RgbRef(0, 0, 0), "Black"},
    {RgbRef(165, 42, 0), "Brown"},
    {RgbRef(0, 64, 64), "Dark Olive Green"},
    {RgbRef(0, 85, 0), "Dark Green"},
    {RgbRef(0, 0, 94), "Dark Teal"},
    {RgbRef(0, 0, 139), "Dark blue"},
    {RgbRef(75, 0, 130), "Indigo"},
    {RgbRef(40, 40, 40), "Dark grey"},
    {RgbRef(139, 0, 0), "Dark red"},
    {RgbRef(255, 104, 32), "Orange"},
    {RgbRef(139, 139, 0), "Dark yellow"},
    {RgbRef(0, 147, 0), "Green"},
    {RgbRef(56, 142, 142), "Teal"},
    {RgbRef(0, 0, 255), "Blue"},
    {RgbRef(123, 123, 192), "Blue-grey"},
    {RgbRef(102, 102, 102), "Grey - 40"},
    {RgbRef(255, 0, 0), "Red"},
    {RgbRef(255, 173, 91), "Light orange"},
    {RgbRef(50, 205, 50), "Lime"},
    {RgbRef(60, 179, 113), "Sea green"},
    {RgbRef(127, 255, 212), "Aqua"},
    {RgbRef(125, 158, 192), "Light blue"},
    {RgbRef(128, 0, 128), "Violet"},
    {RgbRef(127, 127, 127), "Grey - 50"},
    {RgbRef(255, 192, 203), "Pink"},
    {RgbRef(255, 215, 0), "Gold"},
    {RgbRef(255, 255, 0), "Yellow"},
    {RgbRef(0, 255, 0), "Bright green"},
    {RgbRef(64, 224, 208), "Turquoise"},
    {RgbRef(192, 255, 255), "Skyblue"},
    {RgbRef(72, 0, 72), "Plum"},
    {RgbRef(192, 192, 192), "Light grey"},
    {RgbRef(255, 228, 225), "Rose"},
    {RgbRef(210, 180, 140), "Tan"},
    {RgbRef(255, 255, 224), "Light yellow"},
    {RgbRef(152, 251, 152), "Pale green "},
    {RgbRef(175, 238, 238), "Pale turquoise"},
    {RgbRef(104, 131, 139), "Pale blue"},
    {RgbRef(230, 230, 250), "Lavender"},
    {RgbRef(255, 255, 255), "White"},
}};

int MarkedEntry(ColorRef initial, const PopupEntries& entries) {
    // Tested before the palette, so the default colour marks its own entry when there is one;
    // otherwise it is looked up like any other colour.
    if (initial == kDefaultEntryColour && entries.defaultEntry) return kEntryDefault;
    for (int i = 0; i < kPopupColourCount; ++i)
        if (kPopupColours[static_cast<std::size_t>(i)].colour == initial) return i;
    return entries.custom ? kEntryCustom : kEntryNone;
}

int PopupBoxSize(int box, int margin) {
    // Keeps at least 5 pixels inside a cell after two margins and 2 more pixels. With a margin of
    // 2, a box of 10 leaves 4 and is raised to 11, which leaves 5.
    return box - 2 * margin - 2 < 5 ? 2 * margin + 7 : box;
}

int ColourPopupLayout::GridTop() const {
    // Must agree with LayOutColourPopup. With margin 2 and text height 12, the clear entry is 22
    // high, so the grid starts at 2 + 22 + 2 = 26, just below the entry as HitTest sees it (4 to
    // 25).
    int top = margin;
    if (entries.defaultEntry) top += defaultEntry.height() + 2 * margin;
    if (entries.clear) top += clear.height() + margin;
    return top;
}

QRect ColourPopupLayout::CellRect(int index) const {
    return QRect((index % kPopupColumns) * box + margin, (index / kPopupColumns) * box + GridTop(), box, box);
}

int ColourPopupLayout::HitTest(QPoint client) const {
    // The text entries are tested with the point pulled back by the margin, the grid with the
    // point as it is.
    const QPoint p = client - QPoint(margin, margin);
    if (entries.clear && clear.contains(p)) return kEntryClear;
    if (entries.custom && custom.contains(p)) return kEntryCustom;
    if (entries.defaultEntry && defaultEntry.contains(p)) return kEntryDefault;
    if (entries.effects && effects.contains(p)) return kEntryEffects;
    const int y = client.y() - GridTop();
    const int x = client.x() - margin;
    // Must come before the divisions: integer division rounds towards zero, so a point slightly
    // left of or above the grid would otherwise hit the first column or row.
    if (x < 0 || y < 0) return kEntryNone;
    const int row = y / box;
    const int column = x / box;
    if (row >= rows || column >= kPopupColumns) return kEntryNone;
    const int index = row * kPopupColumns + column;
    // The last row may be only partly filled, so a place in it can have no colour.
    return index < kPopupColourCount ? index : kEntryNone;
}

ColourPopupLayout LayOutColourPopup(QPoint topLeft, QSize textExtent, const PopupEntries& entries, int margin,
                                    int box) {
    ColourPopupLayout l;
    l.margin = margin;
    l.box = box;
    l.entries = entries;
    // Rounds up so that a partly filled row counts: 40 colours in 7 columns would need 46 / 7 = 6
    // rows.
    l.rows = (kPopupColourCount + kPopupColumns - 1) / kPopupColumns;
    const int tx = textExtent.width() + 2 * margin;
    const int ty = textExtent.height() + 4 * margin;
    int width = kPopupColumns * box + 2 * margin;
    int height = l.rows * box + 2 * margin;
    auto span = [&](int top, int bottom) {
        // Widens the popup as a side effect, so the text width counts only when some text entry is
        // present. The corners given to QRect are inclusive, hence the -1 on the right and bottom.
        width = std::max(width, tx);
        return QRect(QPoint(margin, top), QPoint(margin + width - 2 * margin - 1, bottom - 1));
    };
    if (entries.clear) {
        l.clear = span(margin, ty + 2 * margin);
        height += l.clear.height() + 2 * margin;
    }
    const int clearHeight = entries.clear ? l.clear.height() : 0;
    if (entries.defaultEntry) {
        l.defaultEntry = span(clearHeight + 2 * margin, clearHeight + 3 * margin + ty);
        height += l.defaultEntry.height() + 3 * margin;
    }
    if (entries.custom) {
        // Starts at the height summed so far, so this block must follow the clear and default
        // entries and precede the effects entry, which goes below it.
        l.custom = span(height, height + margin + ty);
        height += l.custom.height() + 2 * margin;
    }
    if (entries.effects) {
        l.effects = span(height, height + margin + ty);
        height += l.effects.height() + 2 * margin;
    }
    l.window = QRect(topLeft, QSize(width, height));
    return l;
}

QRect KeepOnScreen(QRect window, const QRect& screen, int ownerHeight) {
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    if (window.x() + window.width() > screenRight)
        window.moveLeft(window.x() - (window.x() + window.width() - screenRight));
    // Checked after the right edge, so a window wider than the screen keeps its left edge visible.
    if (window.x() < screen.x()) window.moveLeft(screen.x());
    // Flips the window above its owner rather than sliding it over. At y 700 with height 200, a
    // screen bottom of 800 and an owner 20 high, it moves to 480 and ends at 680, the owner's top.
    if (window.y() + window.height() > screenBottom)
        window.moveTop(window.y() - ownerHeight - window.height());
    return window;
}

// Down and Right leave the grid for custom, then default, then return to cell 0; Up and Left go
// round the other way, and absent entries are skipped. The clear entry is never entered from
// another one, and effects is reached only by Right from clear.
int NextColourEntry(PopupKey key, int current, const PopupEntries& e) {
    constexpr int last = kPopupColourCount - 1;
    // "a, else b, else c": the first that exists.
    const int customElseDefaultElseFirst = e.custom ? kEntryCustom : e.defaultEntry ? kEntryDefault : 0;
    const int defaultElseCustomElseLast = e.defaultEntry ? kEntryDefault : e.custom ? kEntryCustom : last;
    // Row and column mean something only for a cell, so they are used only behind this test.
    const bool cell = current >= 0 && current < kPopupColourCount;
    const int row = current / kPopupColumns;
    const int column = current % kPopupColumns;
    switch (key) {
        case PopupKey::Down:
            if (cell)
                return current + kPopupColumns < kPopupColourCount ? current + kPopupColumns
                                                                   : customElseDefaultElseFirst;
            if (current == kEntryDefault) return 0;
            if (current == kEntryCustom) return e.defaultEntry ? kEntryDefault : 0;
            return customElseDefaultElseFirst;
        case PopupKey::Up:
            if (cell) return row >= 1 ? current - kPopupColumns : defaultElseCustomElseLast;
            if (current == kEntryDefault) return e.custom ? kEntryCustom : last;
            if (current == kEntryCustom) return last;
            return defaultElseCustomElseLast;
        case PopupKey::Right:
            if (cell) return current < last ? current + 1 : customElseDefaultElseFirst;
            if (current == kEntryDefault) return 0;
            if (current == kEntryCustom) return e.defaultEntry ? kEntryDefault : 0;
            if (current == kEntryClear) return e.effects ? kEntryEffects : current;
            if (current == kEntryEffects) return e.defaultEntry ? kEntryDefault : current;
            return customElseDefaultElseFirst;
        case PopupKey::Left:
            // True for every cell but 0, so Left at the start of a row goes to the end of the row
            // above.
            if (cell) return column > 0 || row >= 1 ? current - 1 : defaultElseCustomElseLast;
            if (current == kEntryDefault) return e.custom ? kEntryCustom : last;
            if (current == kEntryCustom) return last;
            return defaultElseCustomElseLast;
    }
    return current;
}

}  // namespace brisquel::designer

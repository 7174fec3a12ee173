#pragma once

#include <array>
#include <optional>

#include <QRect>
#include <QSize>

#include "designer/controls/ColourRef.h"

namespace brisquel::designer {

// The colour pop-up's geometry, marking and keyboard moves, as plain functions.

struct NamedColour {
    ColorRef colour;
    const char* name;  // the cell's tool tip
};
inline constexpr int kPopupColourCount = 40;
inline constexpr int kPopupColumns = 8;
extern const std::array<NamedColour, kPopupColourCount> kPopupColours;

// Entry numbers besides the cells 0-39.
inline constexpr int kEntryNone = -1;
inline constexpr int kEntryCustom = -2;
inline constexpr int kEntryDefault = -3;
inline constexpr int kEntryEffects = -4;
inline constexpr int kEntryClear = -5;

// The default entry's colour value.
inline constexpr ColorRef kDefaultEntryColour = 0xFF000000u;

// Which text entries the pop-up has (an entry exists only while its text is non-empty).
struct PopupEntries {
    bool clear = false;
    bool defaultEntry = false;
    bool custom = false;
    bool effects = false;
};

// The entry marked when the pop-up opens on that colour.
int MarkedEntry(ColorRef initial, const PopupEntries& entries);

// The pop-up box size, raised when a cell would leave less than 5 pixels of colour.
int PopupBoxSize(int box, int margin);

struct ColourPopupLayout {
    int margin = 0;
    int box = 0;
    int rows = 0;
    QRect window;                                // screen coordinates
    QRect clear, defaultEntry, custom, effects;  // client coordinates; empty when absent
    PopupEntries entries;

    // Height of the text entries above the grid.
    int GridTop() const;
    QRect CellRect(int index) const;
    // The entry under a client point, kEntryNone for none.
    int HitTest(QPoint client) const;
};

// Lays the pop-up out at the requested top-left corner; `textExtent` is the largest width and
// height among the extents of the non-empty texts.
ColourPopupLayout LayOutColourPopup(QPoint topLeft, QSize textExtent, const PopupEntries& entries, int margin,
                                    int box);

// Moves a pop-up rectangle so that it stays on the screen: left by what passes the right edge,
// right to the left edge, and above its owner (up by the owner's and its own height) when it
// would pass the bottom.
QRect KeepOnScreen(QRect window, const QRect& screen, int ownerHeight);

enum class PopupKey { Down, Up, Right, Left };

// The entry a navigation key moves the highlight to; the same entry when it stays.
int NextColourEntry(PopupKey key, int current, const PopupEntries& entries);

}  // namespace brisquel::designer

#pragma once

#include <QSize>
#include <string>
#include <vector>

class QWidget;

namespace brisquel::test {

// The room a window has on a 1280 × 720 screen with a panel, its title bar taken off, in the
// window's own units (device-independent pixels, whatever the scale factor).
inline constexpr QSize kSmallScreenRoom{1280, 640};

// The size a top-level window cannot be made smaller than: its minimum size where one is set,
// else what its layout needs.
QSize SmallestSize(const QWidget& window);

// What keeps `window` from being used on that screen, one line each, empty when nothing: a
// smallest size beyond the room, and, with the window at its smallest size, a button (outside
// any scroll area) that lies outside the window. The window is shown and left at that size.
std::vector<std::string> SmallScreenFaults(QWidget& window);

}  // namespace brisquel::test

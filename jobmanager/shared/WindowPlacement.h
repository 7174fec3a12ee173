#pragma once

#include <QRect>

class QWidget;

namespace brisquel::appshared {

// Top-left corner that centres a window of `size` on `desktop`: left = desktop left +
// desktop width / 2 - window width / 2, top likewise, each division rounding toward zero.
QPoint CentredTopLeft(const QRect& desktop, const QSize& size);

// Moves the window to the centre of the available area of its screen, keeping its size.
void CentreOnDesktop(QWidget& window);

// Keeps the window above the others (the status windows are watched while the user works
// elsewhere).
void MakeTopmost(QWidget& window);

}  // namespace brisquel::appshared

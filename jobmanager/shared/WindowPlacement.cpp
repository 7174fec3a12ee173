/*
 * Computes and applies the position and stacking of small status windows.
 */
#include "jobmanager/shared/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace brisquel::appshared {

// A 301 x 200 window on a 1920 x 1040 desktop at 0,0 lands at 960 - 150 = 810 and 520 - 100 = 420.
QPoint CentredTopLeft(const QRect& desktop, const QSize& size) {
    return {desktop.left() + desktop.width() / 2 - size.width() / 2,
            desktop.top() + desktop.height() / 2 - size.height() / 2};
}

void CentreOnDesktop(QWidget& window) {
    // Fits the window to its contents before it is measured.
    window.adjustSize();
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    window.move(CentredTopLeft(screen->availableGeometry(), window.frameGeometry().size()));
}

void MakeTopmost(QWidget& window) {
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

}  // namespace brisquel::appshared

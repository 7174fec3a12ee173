/*
 * Checks a window against a small screen: SmallScreenFaults shows it, takes its lower bound from
 * SmallestSize, shrinks it to that and compares button rectangles with the window's. Events are
 * processed after showing and after resizing, so that the layout has settled before it is
 * measured.
 */
#include "tests/support/ScreenFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QWidget>

namespace brisquel::test {
namespace {

std::string Text(QSize size) {
    return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

bool InScrollArea(const QWidget& widget, const QWidget& window) {
    // The walk stops short of the window, so a scroll area that is the window itself does not
    // count.
    for (const QWidget* up = widget.parentWidget(); up != nullptr && up != &window; up = up->parentWidget())
        if (qobject_cast<const QScrollArea*>(up) != nullptr) return true;
    return false;
}

}  // namespace

QSize SmallestSize(const QWidget& window) {
    // As Qt bounds a resize: a set minimum wins, otherwise the layout's minimum size hint,
    // unless the size policy ignores it.
    const QSize hint = window.minimumSizeHint();
    const QSizePolicy policy = window.sizePolicy();
    const int width = window.minimumWidth() > 0 || policy.horizontalPolicy() == QSizePolicy::Ignored
                          ? window.minimumWidth()
                          : hint.width();
    const int height = window.minimumHeight() > 0 || policy.verticalPolicy() == QSizePolicy::Ignored
                           ? window.minimumHeight()
                           : hint.height();
    // A widget without a layout hints -1 x -1, which becomes 0 x 0 here.
    return {std::max(width, 0), std::max(height, 0)};
}

std::vector<std::string> SmallScreenFaults(QWidget& window) {
    std::vector<std::string> faults;
    window.show();
    QApplication::processEvents();
    const QSize smallest = SmallestSize(window);
    if (smallest.width() > kSmallScreenRoom.width() || smallest.height() > kSmallScreenRoom.height())
        faults.push_back("needs at least " + Text(smallest) + ", the screen has room for " +
                         Text(kSmallScreenRoom));
    window.resize(smallest);
    QApplication::processEvents();
    const QRect inside = window.rect();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // findChildren also reaches into child dialogs, whose buttons belong to another window.
        if (!button->isVisible() || button->window() != &window || InScrollArea(*button, window)) continue;
        const QRect area(button->mapTo(&window, QPoint(0, 0)), button->size());
        // A button 100 wide at x 1200 ends at column 1299: outside a window 1280 wide, whose last
        // is 1279.
        if (!inside.contains(area))
            faults.push_back("at " + Text(window.size()) + " the button \"" + button->text().toStdString() +
                             "\" lies outside the window");
    }
    return faults;
}

}  // namespace brisquel::test

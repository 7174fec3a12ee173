/*
 * Swaps panels that share one place of the window. Add registers a panel hidden, Show hides the
 * current one and brings up another, and Reposition aligns the panels with the placeholder, whose
 * last rectangle is remembered to skip needless moves.
 */
#include "designer/editor/app/CSubFormGroup.h"

#include <QWidget>

namespace brisquel::designer {

bool CSubFormGroup::Add(int resourceId, QWidget* parent, QWidget* placeholder, QWidget* panel) {
    if (panel == nullptr) return false;
    parent_ = parent;
    placeholder_ = placeholder;
    panels_.push_back(panel);
    // A panel made as a dialog becomes a plain child: it lives inside the main window.
    panel->setParent(parent, Qt::Widget);
    panel->setObjectName(QString::number(resourceId));
    panel->hide();
    return true;
}

bool CSubFormGroup::Show(int index) {
    if (index >= Count()) return false;
    if (index == -1) {
        if (current_ >= 0) panels_[static_cast<std::size_t>(current_)]->hide();
        current_ = -1;
        return true;
    }
    if (index == current_ || index < -1) return false;
    if (current_ >= 0) panels_[static_cast<std::size_t>(current_)]->hide();
    current_ = index;
    // Placed while still hidden, so the panel does not appear at an old position first.
    Reposition();
    QWidget* panel = panels_[static_cast<std::size_t>(index)];
    panel->show();
    panel->repaint();
    return true;
}

void CSubFormGroup::Reposition() {
    if (parent_ == nullptr || placeholder_ == nullptr) return;
    const QRect place(placeholder_->mapTo(parent_, QPoint(0, 0)), placeholder_->size());
    if (place == lastPlacement_) return;
    lastPlacement_ = place;
    // A place 192 wide and a panel 180 wide give an offset of 6; a wider panel gets a negative
    // one.
    for (QWidget* panel : panels_)
        panel->move(place.left() + (place.width() - panel->width()) / 2, place.top());
}

}  // namespace brisquel::designer

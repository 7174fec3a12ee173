#pragma once

#include <vector>

#include <QRect>

class QWidget;

namespace brisquel::designer {

// A group of side panels sharing one place of the main window: at most one is visible, and all
// sit at the top of their placeholder, centred across it. The panels belong to the main window;
// the group only places and shows them.
class CSubFormGroup {
public:
    // Makes `panel` a hidden child of `parent` placed over `placeholder` (the last call's
    // parent and placeholder count). False for a null panel.
    bool Add(int resourceId, QWidget* parent, QWidget* placeholder, QWidget* panel);
    // Shows the panel of that index and hides the one shown before; -1 hides the shown one.
    // False for an index past the last one and for the index already shown (not redrawn).
    bool Show(int index);
    int GetCurrent() const { return current_; }
    // Moves every panel to the placeholder's top, centred (the halving truncated toward zero),
    // when the placeholder moved or changed size since the last placement.
    void Reposition();

    int Count() const { return static_cast<int>(panels_.size()); }

private:
    std::vector<QWidget*> panels_;
    int current_ = -1;
    QWidget* parent_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QRect lastPlacement_;
};

}  // namespace brisquel::designer

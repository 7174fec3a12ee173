#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "designer/controls/AnchorRules.h"

namespace brisquel::designer {

// Keeps a resizable dialog's controls in place relative to its right and bottom edges. The
// owner sets the parent once it has its initial size, registers the controls with their anchor
// flags (AnchorFlag) and calls MoveControls on every size change of the parent.
class CControlPos {
public:
    explicit CControlPos(QWidget* parent = nullptr);
    virtual ~CControlPos();

    CControlPos(const CControlPos&) = delete;
    CControlPos& operator=(const CControlPos&) = delete;

    // Records the parent's current size as its initial and last size.
    void SetParent(QWidget* parent);
    // Returns 1 when the control was added; 0 without a control or without a parent.
    int AddControl(QWidget* control, int flags);
    // The parent's direct child with that control id; 0 when there is none or no parent.
    int AddControl(int controlId, int flags);
    void SetFreeResize(bool freeResize) { freeResize_ = freeResize; }
    void RemoveAllControls();

    // Moves every registered control in the order added, then records the parent's size.
    virtual void MoveControls();
    virtual void UpdateParentSize();

    std::size_t Count() const { return controls_.size(); }

private:
    struct Entry {
        QPointer<QWidget> control;
        int flags;
    };

    QPointer<QWidget> parent_;
    int lastWidth_ = 0, lastHeight_ = 0;
    int initialWidth_ = 0, initialHeight_ = 0;
    bool freeResize_ = false;
    std::vector<Entry> controls_;
};

}  // namespace brisquel::designer

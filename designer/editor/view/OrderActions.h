#pragma once

#include "designer/editor/view/CMAction.h"

namespace brisquel::designer {

// One step of an object in the drawing order, toward the front (forward) or the back.
class CMoveOneStepAction : public CMAction {
public:
    CMoveOneStepAction(ActionView& view, bool forward, CDrawObj* object);

    void Execute() override;
    void Unexecute() override;
    void Reexecute() override;

private:
    void Step(bool forward);

    CDrawObj* object_;
    bool forward_;
};

// An object to the front or the back of the drawing order; undo puts it back before the
// object that lay just in front of it (its neighbour), or at the front when there was none.
class CMoveStepsAction : public CMAction {
public:
    CMoveStepsAction(ActionView& view, bool toFront, CDrawObj* neighbour, CDrawObj* object);

    void Execute() override;
    void Unexecute() override;
    void Reexecute() override;

private:
    void Perform();

    CDrawObj* object_;
    bool toFront_;
    CDrawObj* neighbour_;
};

}  // namespace brisquel::designer

/*
 * Moves one object within an area's object list, whose order is the drawing order from back to
 * front, as actions that can be undone. Execute makes the move once, Unexecute reverses it and
 * Reexecute makes it again, each handing over to CMAction last. Every change runs inside an
 * AreaScope and looks the object up anew by its pointer, so an object that is not in the list
 * leaves the order alone.
 */
#include "designer/editor/view/OrderActions.h"

#include <algorithm>
#include <iterator>

namespace brisquel::designer {
namespace {

ObjectList::iterator Find(ObjectList& list, const CDrawObj* object) {
    return std::find_if(list.begin(), list.end(), [&](const auto& o) { return o.get() == object; });
}

}  // namespace

CMoveOneStepAction::CMoveOneStepAction(ActionView& view, bool forward, CDrawObj* object)
    : CMAction(view, kNameMovePosition), object_(object), forward_(forward) {}

void CMoveOneStepAction::Step(bool forward) {
    AreaScope scope(*this);
    ObjectList& list = AreaObjects();
    auto it = Find(list, object_);
    if (it == list.end()) return;
    // An object at the end has no next one to swap with and stays where it is. In [a, b, c] a step
    // forward of b gives [a, c, b].
    if (forward && std::next(it) != list.end()) std::iter_swap(it, std::next(it));
    if (!forward && it != list.begin()) std::iter_swap(it, std::prev(it));
    Redraw(object_);
}

void CMoveOneStepAction::Execute() {
    if (IsExecuted()) return;
    Step(forward_);
    Finalize();
    CMAction::Execute();
}

void CMoveOneStepAction::Unexecute() {
    Step(!forward_);
    CMAction::Unexecute();
}

void CMoveOneStepAction::Reexecute() {
    Step(forward_);
    CMAction::Reexecute();
}

CMoveStepsAction::CMoveStepsAction(ActionView& view, bool toFront, CDrawObj* neighbour, CDrawObj* object)
    : CMAction(view, kNameMovePosition), object_(object), toFront_(toFront), neighbour_(neighbour) {}

void CMoveStepsAction::Perform() {
    AreaScope scope(*this);
    ObjectList& list = AreaObjects();
    auto it = Find(list, object_);
    if (it == list.end()) return;
    // Ownership is taken out first, because erasing the entry would otherwise destroy the object
    // that object_ points at.
    std::unique_ptr<CDrawObj> taken = std::move(*it);
    list.erase(it);
    if (toFront_)
        list.push_back(std::move(taken));
    else
        list.insert(list.begin(), std::move(taken));
    Redraw(object_);
}

void CMoveStepsAction::Execute() {
    if (IsExecuted()) return;
    Perform();
    Finalize();
    CMAction::Execute();
}

void CMoveStepsAction::Unexecute() {
    {
        AreaScope scope(*this);
        ObjectList& list = AreaObjects();
        auto it = Find(list, object_);
        if (it != list.end()) {
            std::unique_ptr<CDrawObj> taken = std::move(*it);
            list.erase(it);
            // Looked up after the erase, so no iterator from before it is used. If b of [a, b, c]
            // went to the front, the list [a, c, b] becomes [a, c] and b goes in before c again. A
            // neighbour that is null or not in the list gives end(), the front.
            auto at = neighbour_ != nullptr ? Find(list, neighbour_) : list.end();
            list.insert(at, std::move(taken));
            Redraw(object_);
        }
    }
    CMAction::Unexecute();
}

void CMoveStepsAction::Reexecute() {
    Perform();
    CMAction::Reexecute();
}

}  // namespace brisquel::designer

#pragma once

#include <memory>
#include <vector>

#include "designer/editor/view/CMAction.h"

namespace brisquel::designer {

// A handle drag on one object, made when the button goes down on the handle and before the
// drag changes anything. Undo and redo swap the object's whole geometry with the one kept.
class CSizeAction : public CMAction {
public:
    CSizeAction(ActionView& view, int handle, LabelPoint point, CDrawObj* object);

    void Execute() override;
    void Unexecute() override;
    void Reexecute() override;

    int Handle() const { return handle_; }
    LabelPoint Point() const { return point_; }

private:
    void Swap();

    CDrawObj* object_;
    int handle_;
    LabelPoint point_;
    std::unique_ptr<CDrawObj> kept_;
};

// A drag of the selected objects, made before the first move so it keeps their positions.
class CMoveAction : public CMAction {
public:
    CMoveAction(ActionView& view, const ObjectPtrList& selection);

    void Execute() override;
    void Unexecute() override;
    void Reexecute() override;

private:
    void Perform();

    ObjectPtrList objects_;
    std::vector<LabelRect> positions_;
};

// A run of arrow-key nudges of the selection. Stays open after Execute, so the following
// nudges join it; undo and redo swap every object of the run with its kept position.
class CMoveSingleAction : public CMAction {
public:
    CMoveSingleAction(ActionView& view, const ObjectPtrList& objects);

    void Execute() override;
    void Unexecute() override;
    void Reexecute() override;

    // Whether the run holds exactly these objects.
    bool Covers(const ObjectPtrList& objects) const { return objects == objects_; }

private:
    void Swap();

    ObjectPtrList objects_;
    std::vector<LabelRect> positions_;
};

}  // namespace brisquel::designer

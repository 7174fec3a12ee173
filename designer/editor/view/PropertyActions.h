#pragma once

#include <memory>
#include <vector>

#include "designer/document/PaperInfo.h"
#include "designer/editor/view/CMAction.h"

namespace brisquel::designer {

// A change of the background of the area current when the action is made. Made before the
// change (it copies the paper record then) and executed after it.
class CPaperAction : public CMAction {
public:
    explicit CPaperAction(ActionView& view);

    void Execute() override;
    void Unexecute() override;
    void Reexecute() override;

private:
    void Apply(const PAPERINFO& paper);

    PAPERINFO before_;
    PAPERINFO after_;
};

// A property edit of one or more objects. Made before the edit (it clones the objects then)
// and executed after it; undo and redo put back the whole state, position included.
class CEditMultiAction : public CMAction {
public:
    CEditMultiAction(ActionView& view, const ObjectPtrList& objects);

    void Execute() override;
    void Unexecute() override;
    void Reexecute() override;

    const ObjectPtrList& Targets() const { return targets_; }

private:
    void Apply(const std::vector<std::unique_ptr<CDrawObj>>& clones);

    ObjectPtrList targets_;
    std::vector<std::unique_ptr<CDrawObj>> before_;
    std::vector<std::unique_ptr<CDrawObj>> after_;
};

}  // namespace brisquel::designer

#pragma once

#include <memory>
#include <vector>

#include "designer/editor/view/CMAction.h"

namespace brisquel::designer {

// A new object joins the document and becomes the only selected object. Stays open after
// Execute: the tool that made the object goes on shaping it. Owns the object while it is out
// of the document (undone).
class CAddAction : public CMAction {
public:
    CAddAction(ActionView& view, std::unique_ptr<CDrawObj> object);

    void Execute() override;
    void Unexecute() override;
    void Reexecute() override;

    CDrawObj* Object() const { return object_; }
    bool InDocument() const { return inDocument_; }

private:
    void Perform();

    CDrawObj* object_;
    std::unique_ptr<CDrawObj> owned_;
    bool inDocument_ = false;
};

// Deletes the selected objects; undo puts each back at its place in the drawing order. Owns
// the objects while they are out of the document.
class CDeleteAction : public CMAction {
public:
    CDeleteAction(ActionView& view, const ObjectPtrList& selection);

    void Execute() override;
    void Unexecute() override;
    void Reexecute() override;

    const ObjectPtrList& Objects() const { return objects_; }
    bool Detached() const { return detached_; }

private:
    void Perform();

    ObjectPtrList objects_;     // in drawing order
    std::vector<int> indices_;  // 1-based places before the delete, ascending
    std::vector<std::unique_ptr<CDrawObj>> owned_;
    bool detached_ = false;
};

// Adds the objects on the clipboard, each paste 10 units further right and down than the one
// before (the view counts the pastes since the last copy). What cannot be read adds nothing.
// Owns the objects while they are out of the document.
class CPasteAction : public CMAction {
public:
    explicit CPasteAction(ActionView& view);

    void Execute() override;
    void Unexecute() override;
    void Reexecute() override;

    const ObjectPtrList& Objects() const { return objects_; }

private:
    ObjectPtrList objects_;
    std::vector<std::unique_ptr<CDrawObj>> owned_;
    bool inDocument_ = false;
};

}  // namespace brisquel::designer

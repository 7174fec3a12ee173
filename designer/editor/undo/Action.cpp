#include "designer/editor/undo/Action.h"

#include "designer/editor/undo/UndoManager.h"

namespace brisquel::designer {

CAction::CAction(void* owner, std::uint32_t nameId, bool record, std::string name)
    : owner_(owner), record_(record), nameId_(nameId), name_(nameId != 0 ? std::move(name) : std::string()) {}

void CAction::Execute() {
    // Mark first: recording hands the action to its history, which may outlive this call.
    executed_ = true;
    if (record_) Record();
}

void CAction::Unexecute() {
    undone_ = true;
}

void CAction::Reexecute() {
    undone_ = false;
}

void CAction::Finalize() {
    finalized_ = true;
}

void CAction::Record() {
    if (CUndoManager* manager = TheUndoManager()) manager->Do(owner_, this);
}

}  // namespace brisquel::designer

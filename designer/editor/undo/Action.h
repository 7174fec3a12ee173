#pragma once

#include <cstdint>
#include <string>

namespace brisquel::designer {

// One user-visible change to a label. The part that makes the change creates the action and
// executes it once; from then on the owner's action manager holds and deletes it. While an
// action is open (not finalized) its creator may extend it: the further changes become part of
// the same undo step.
class CAction {
public:
    // nameId 0 means no name; name is the text the program shows for it.
    CAction(void* owner, std::uint32_t nameId, bool record, std::string name = {});
    virtual ~CAction() = default;
    CAction(const CAction&) = delete;
    CAction& operator=(const CAction&) = delete;

    // Hands the action to the program's undo manager when it is to be recorded, then marks it
    // executed. Subclasses apply their change and call this.
    virtual void Execute();
    virtual void Unexecute();
    virtual void Reexecute();
    virtual void Finalize();
    virtual bool IsUndone() const { return undone_; }

    bool IsFinalized() const { return finalized_; }
    bool IsExecuted() const { return executed_; }
    void* Owner() const { return owner_; }
    std::uint32_t NameId() const { return nameId_; }
    const std::string& Name() const { return name_; }

protected:
    void Record();

private:
    void* owner_;
    bool record_;
    bool finalized_ = false;
    bool undone_ = false;
    std::uint32_t nameId_;
    std::string name_;
    bool executed_ = false;
};

}  // namespace brisquel::designer

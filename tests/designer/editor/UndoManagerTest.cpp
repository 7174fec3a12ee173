/*
 * Checks the undo history kept for each owner: its order, depth limit, notifications and clean
 * state. Actions record themselves with the program's undo manager when executed, so that manager
 * must be set first. The fixture registers one owner with a depth of 3 and collects two logs: the
 * notifications sent, and what happened to the actions themselves. Comparing the logs shows both
 * what was reported and in which order actions were undone, redone and deleted.
 */
#include "designer/editor/undo/UndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel::designer {
namespace {

// An action that writes what happens to it into a shared journal.
class JournalAction : public CAction {
public:
    // The base is initialised before the members, so it gets the name before label_ moves it away.
    JournalAction(void* owner, std::string name, std::vector<std::string>* journal)
        : CAction(owner, 1, true, name), journal_(journal), label_(std::move(name)) {}
    ~JournalAction() override { journal_->push_back("delete " + label_); }
    void Unexecute() override {
        CAction::Unexecute();
        journal_->push_back("undo " + label_);
    }
    void Reexecute() override {
        CAction::Reexecute();
        journal_->push_back("redo " + label_);
    }

private:
    std::vector<std::string>* journal_;
    std::string label_;
};

class UndoTest : public ::testing::Test {
protected:
    // The depth of 3 is what the tests below rely on when a fourth action pushes out the first.
    void SetUp() override {
        SetTheUndoManager(&manager_);
        manager_.Register(owner(), 3, [this](void* owner, const UndoNotification& n) {
            EXPECT_EQ(owner, this->owner());
            EXPECT_EQ(n.undoManager, &manager_);
            notes_.push_back(std::string(UndoMessageName(n.message)) + " " + std::to_string(n.count) +
                             (n.modified ? " modified" : " clean"));
        });
    }
    // Clears the global pointer while manager_ still exists; the members are destroyed only after
    // this.
    void TearDown() override { SetTheUndoManager(nullptr); }

    // The address serves as the owner's identity, and the value behind it is not used.
    void* owner() { return &ownerTag_; }
    // The history owns the action and deletes it when it falls out, so the returned pointer may be
    // used only while the action is still on one of the stacks.
    JournalAction* Make(const std::string& name) {
        auto* action = new JournalAction(owner(), name, &journal_);
        action->Execute();  // records itself with the program's undo manager
        return action;
    }
    // Relies on SetUp having registered the owner, as the result of Find is dereferenced
    // unchecked.
    CActionManager& history() { return *manager_.Find(owner()); }

    // The journals outlive the manager, whose actions write to them when deleted.
    std::vector<std::string> notes_;
    std::vector<std::string> journal_;
    int ownerTag_ = 0;
    CUndoManager manager_;
};

TEST_F(UndoTest, ScriptedSequenceReportsEveryChangeAndKeepsTheModifiedRule) {
    Make("a");
    Make("b");
    manager_.Undo(owner(), 2);
    manager_.Redo(owner(), 1);
    Make("c");  // discards the redo entry "b"
    manager_.Undo(owner(), 2);

    // There is one notification per call, carrying the number of steps, not one per action. Both
    // undos of 2 go back to the empty history where the fixture started, so they report clean.
    EXPECT_EQ(notes_, (std::vector<std::string>{"UndoManager:Do 1 modified", "UndoManager:Do 1 modified",
                                                "UndoManager:Undo 2 clean", "UndoManager:Redo 1 modified",
                                                "UndoManager:Do 1 modified", "UndoManager:Undo 2 clean"}));
    // "delete b" stands before "undo c" because recording c drops the redo entry at once. The last
    // undo leaves a and c to redo, which is why 2 steps are possible and 3 are not.
    EXPECT_EQ(journal_,
              (std::vector<std::string>{"undo b", "undo a", "redo a", "delete b", "undo c", "undo a"}));
    EXPECT_FALSE(manager_.CanUndo(owner(), 1));
    EXPECT_TRUE(manager_.CanRedo(owner(), 2));
    EXPECT_FALSE(manager_.CanRedo(owner(), 3));
}

TEST_F(UndoTest, ZeroStepsAreAlwaysAllowedAndUnknownOwnersAreRefused) {
    EXPECT_TRUE(manager_.CanUndo(owner(), 0));
    EXPECT_TRUE(manager_.CanRedo(owner(), 0));
    int stranger = 0;
    // Even zero steps are refused for an owner that was never registered.
    EXPECT_FALSE(manager_.CanUndo(&stranger, 0));
}

// An action stays open until the next one is recorded or it is undone. Redoing it clears the
// undone state but does not open it again.
TEST_F(UndoTest, NextDoAndUndoFinalizeTheOpenAction) {
    JournalAction* first = Make("a");
    EXPECT_FALSE(first->IsFinalized());
    JournalAction* second = Make("b");
    EXPECT_TRUE(first->IsFinalized());
    EXPECT_FALSE(second->IsFinalized());
    manager_.Undo(owner(), 1);
    EXPECT_TRUE(second->IsFinalized());
    EXPECT_TRUE(second->IsUndone());
    manager_.Redo(owner(), 1);
    EXPECT_FALSE(second->IsUndone());
    EXPECT_TRUE(second->IsFinalized());
}

TEST_F(UndoTest, DepthLimitDropsTheOldestAndLosesTheCleanState) {
    for (const char* name : {"a", "b", "c", "d"}) Make(name);
    EXPECT_EQ(history().UndoSize(), 3);
    EXPECT_EQ(journal_.front(), "delete a");
    manager_.Undo(owner(), 3);
    // Only b, c and d can be undone. The effect of a remains, so the starting state is out of
    // reach and the empty undo stack still counts as modified.
    EXPECT_EQ(notes_.back(), "UndoManager:Undo 3 modified");
}

// At exactly 100 actions the clean state can still be reached. The 101st drops the oldest, so 100
// undos leave one action applied and the state modified.
TEST(UndoDepth, HundredActionsAndTheHundredAndFirst) {
    CUndoManager manager;
    SetTheUndoManager(&manager);
    int owner = 0;
    bool modified = false;
    manager.Register(&owner, 100, [&](void*, const UndoNotification& n) { modified = n.modified; });
    for (int i = 0; i < 100; ++i) (new CAction(&owner, 0, true))->Execute();
    manager.Undo(&owner, 100);
    EXPECT_FALSE(modified);
    manager.Redo(&owner, 100);
    (new CAction(&owner, 0, true))->Execute();
    EXPECT_EQ(manager.Find(&owner)->UndoSize(), 100);
    manager.Undo(&owner, 100);
    EXPECT_TRUE(modified);
    SetTheUndoManager(nullptr);
}

TEST_F(UndoTest, SetMaxDepthTrimsBothStacksFromTheirFarEnds) {
    Make("a");
    Make("b");
    Make("c");
    manager_.Undo(owner(), 1);  // undo: a b   redo: c
    journal_.clear();
    history().SetMaxDepth(1);
    // The undo stack a, b loses its oldest entry and keeps b. The redo stack holds just c, which
    // fits the new depth of 1.
    EXPECT_EQ(journal_, (std::vector<std::string>{"delete a"}));
    EXPECT_EQ(history().UndoSize(), 1);
    EXPECT_EQ(history().RedoSize(), 1);
    EXPECT_EQ(history().CleanIndex(), 0);  // still below the depth
}

TEST_F(UndoTest, RegisteringAgainKeepsTheHistory) {
    Make("a");
    std::vector<std::string> second;
    // The new depth replaces the 3 from SetUp, and the undo below reports to the new callback.
    manager_.Register(
        owner(), 5, [&](void*, const UndoNotification& n) { second.push_back(UndoMessageName(n.message)); });
    EXPECT_EQ(history().UndoSize(), 1);
    EXPECT_EQ(history().MaxDepth(), 5);
    manager_.Undo(owner(), 1);
    EXPECT_EQ(second, std::vector<std::string>{"UndoManager:Undo"});
}

TEST_F(UndoTest, ClearEmptiesSilentlyAndMakesTheEmptyHistoryTheCleanState) {
    for (const char* name : {"a", "b", "c", "d"}) Make(name);  // clean state lost at the depth limit
    const auto notesBefore = notes_.size();
    manager_.Clear(owner());  // as a save does
    // Clearing deletes the actions without a notification, so a caller that shows the modified
    // state hears nothing of it.
    EXPECT_EQ(notes_.size(), notesBefore);
    EXPECT_EQ(history().UndoSize(), 0);
    Make("e");
    EXPECT_EQ(notes_.back(), "UndoManager:Do 1 modified");
    manager_.Undo(owner(), 1);
    // Undoing e returns to the cleared history, which is now the clean state, although that state
    // had been lost before Clear.
    EXPECT_EQ(notes_.back(), "UndoManager:Undo 1 clean");
}

}  // namespace
}  // namespace brisquel::designer

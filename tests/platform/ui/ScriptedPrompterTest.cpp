/*
 * Checks that the scripted prompter hands out its queued answers, refuses or cancels once they run
 * out, and records the requests in call order.
 */
#include <gtest/gtest.h>

#include "platform/ui/ScriptedPrompter.h"

namespace brisquel::ui {
namespace {

TEST(ScriptedPrompter, CannedAnswersThenCautiousOnesAndAnOrderedLog) {
    ScriptedPrompter prompter;
    // One message answer and one path are queued, so each kind has run dry after its first
    // request.
    prompter.QueueAnswer(PromptAnswer::Yes);
    prompter.QueuePath("/tmp/a.vkq");
    EXPECT_TRUE(prompter.YesNo("first?", "Cap"));
    EXPECT_EQ(prompter.OpenFile({"Open", "", "", ".vkq", "Q (*.vkq)|*.vkq|", 2}), "/tmp/a.vkq");
    // Nothing queued: the answer that changes nothing.
    EXPECT_FALSE(prompter.YesNo("second?", "Cap"));
    EXPECT_FALSE(prompter.OkCancel("third?", "Cap"));
    EXPECT_EQ(prompter.YesNoCancel("fourth?", "Cap"), PromptAnswer::Cancel);
    EXPECT_FALSE(prompter.SaveFile({}));
    EXPECT_FALSE(prompter.PickFolder("Folder", "/"));

    const auto log = prompter.Log();
    // Four messages and three path requests make seven entries; the path requests sit at 1, 5 and
    // 6, and MessageTexts leaves them out.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].text, "first?");
    EXPECT_EQ(log[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(log[1].kind, ScriptedPrompter::Kind::OpenFile);
    EXPECT_EQ(log[1].file.defaultExtension, ".vkq");
    EXPECT_EQ(log[5].kind, ScriptedPrompter::Kind::SaveFile);
    EXPECT_EQ(log[6].kind, ScriptedPrompter::Kind::PickFolder);
    EXPECT_EQ(prompter.MessageTexts(), (std::vector<std::string>{"first?", "second?", "third?", "fourth?"}));
}

}  // namespace
}  // namespace brisquel::ui

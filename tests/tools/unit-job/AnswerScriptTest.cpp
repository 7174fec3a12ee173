// The unit job's answer script: rules by source, kind and code, counted rules used up in
// order, and the lines it refuses.
#include <gtest/gtest.h>

#include "devicectl/exports/CallbackProtocol.h"
#include "tools/unit-job/AnswerScript.h"

namespace brisquel::unitjob {
namespace {

using Source = AnswerScript::Source;

TEST(AnswerScript, TheFirstRuleThatMatchesAndIsNotUsedUpAnswers) {
    std::string error;
    auto script = AnswerScript::Parse(
        "# the caller's answers\n"
        "robot 44 continue 2\n"
        "robot 44 abort\n"
        "robot 28:3 no   # give up the link's wait\n"
        "disc 0x55 0x10000\n",
        &error);
    ASSERT_TRUE(script) << error;
    namespace Answer = rondelinectrl::CallbackAnswer;
    EXPECT_EQ(script->Answer(Source::Robot, 44, 7), Answer::Continue);
    EXPECT_EQ(script->Answer(Source::Robot, 44, 7), Answer::Continue);
    // Three rules can still answer here, so the 0 shows that RulesLeft takes in only rules with a
    // count that is not used up.
    EXPECT_EQ(script->RulesLeft(), 0);
    EXPECT_EQ(script->Answer(Source::Robot, 44, 7), Answer::Abort);  // every time from now on
    EXPECT_EQ(script->Answer(Source::Robot, 44, 7), Answer::Abort);
    // A rule with a code after the colon matches that code alone, whereas the rules for 44 name
    // none and accept 7. The answer 0 is a real answer, distinct from nullopt, which means that no
    // rule matched.
    EXPECT_EQ(script->Answer(Source::Robot, 28, 3), 0u);
    EXPECT_EQ(script->Answer(Source::Robot, 28, 1), std::nullopt);  // another code
    // The script gives this kind as 0x55, which is 85: numbers may be hexadecimal.
    EXPECT_EQ(script->Answer(Source::Disc, 85, 0), 0x10000u);
    EXPECT_EQ(script->Answer(Source::Robot, 85, 0), std::nullopt);  // another source
    EXPECT_EQ(script->Answer(Source::Disc, 86, 0), std::nullopt);
}

TEST(AnswerScript, RefusesMalformedLinesNamingTheLine) {
    // Among the refused are a count of 0 or below, words after the count, and a kind too large for
    // 32 bits.
    const char* bad[] = {"printer 44 yes",       "robot 44",        "robot x44 yes",
                         "robot 44: yes",        "robot 44 maybe",  "robot 44 yes 0",
                         "robot 44 yes 2 extra", "robot 44 yes -1", "disc 99999999999 yes"};
    for (const char* line : bad) {
        std::string error;
        EXPECT_FALSE(AnswerScript::Parse(std::string("\n") + line + "\n", &error)) << line;
        EXPECT_TRUE(error.starts_with("line 2: ")) << line << ": " << error;
    }
}

}  // namespace
}  // namespace brisquel::unitjob

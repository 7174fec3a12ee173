/*
 * Drives the kit's callback directly with a number and two values, and checks what comes out: the
 * events the recorder collects, the returned value and changes made in the caller's own data. The
 * burner serves as the callback's context except in the counter test. Progress and bad-block
 * results depend on earlier calls, so those tests set the callback variables first and clear the
 * recorder where earlier events would get in the way.
 */
#include "BurnerFixture.h"

namespace rondelinectrl::test {
namespace {

namespace kit = brisquel::burnkit;

class KitCallbackTest : public BurnerFixture {
protected:
    // Both values are passed by address, as the callback expects. They are copies, so whatever the
    // callback wrote there would be lost; the name clash test therefore calls it directly.
    std::int32_t Call(std::int32_t number, std::uint64_t first, std::uint64_t second) {
        return CDVDBurnerGrabber::KitCallback(number, burner.get(), &first, &second);
    }
};

TEST_F(KitCallbackTest, NumbersBecomeDiscEvents) {
    struct Case {
        std::int32_t number;
        std::uint64_t first, second;
        Event expected;
    };
    // Progress becomes a percentage: 12 with 1000 and 250 gives 25. For 16, the values 3 and 9
    // arrive swapped and the first one raised by one, as 9 and 4, while 14 only swaps them.
    const std::vector<Case> cases{
        {7, 0, 0, {1, 9, 0, 0}},         {8, 0, 0, {1, 10, 0, 0}},        {9, 0, 0, {1, 11, 0, 0}},
        {14, 2, 5, {1, 6, 5, 2}},        {16, 3, 9, {1, 7, 9, 4}},        {21, 0, 0, {1, 12, 0, 0}},
        {23, 0, 0, {1, 12, 0, 0}},       {30, 0, 0, {1, 12, 0, 0}},       {22, 0, 0, {1, 13, 0, 0}},
        {24, 0, 0, {1, 13, 0, 0}},       {31, 0, 0, {1, 13, 0, 0}},       {26, 1, 77, {1, 16, 77, 0}},
        {27, 0, 0, {1, 14, 0, 0}},       {28, 0, 0, {1, 15, 0, 0}},       {39, 200, 50, {1, 4, 25, 0}},
        {40, 0, 0, {1, 2, 0, 0}},        {41, 0, 0, {1, 2, 100, 0}},      {12, 1000, 250, {1, 2, 25, 0}},
        {11, 1000, 500, {1, 1, 50, 0}},  {18, 4711, 1, {1, 17, 4711, 0}}, {19, 4711, 1, {1, 18, 4711, 0}},
        {20, 4711, 1, {1, 19, 4711, 0}},
    };
    for (const auto& c : cases) {
        // Starts each case afresh, since a percentage equal to the last one sent would produce no
        // event.
        burner->InitCallbackVars(2352, 176);
        recorder.Clear();
        EXPECT_EQ(Call(c.number, c.first, c.second), 1) << c.number;
        const auto events = recorder.Events();
        ASSERT_EQ(events.size(), 1u) << c.number;
        EXPECT_EQ(events[0], c.expected) << c.number;
    }
}

TEST_F(KitCallbackTest, QuietNumbersSendNothing) {
    for (const std::int32_t number : {1, 2, 4, 5, 13, 15, 17, 25, 29, 32, 35, 37, 38}) {
        EXPECT_EQ(Call(number, 1, 2), 0) << number;
    }
    EXPECT_TRUE(recorder.Events().empty());
    // Only the sum of both waits is fixed here, not how the 200 ms are split.
    const std::uint64_t before = clock.NowMs();
    Call(10, 0, 0);
    Call(42, 0, 0);
    EXPECT_EQ(clock.NowMs() - before, 200u);
}

TEST_F(KitCallbackTest, ProgressSentOnlyWhenThePercentChanges) {
    burner->InitCallbackVars(2048, 1385);
    Call(12, 100, 10);
    Call(12, 100, 10);
    Call(12, 100, 11);
    ASSERT_EQ(recorder.OfKind(2).size(), 2u);
    EXPECT_EQ(recorder.OfKind(2)[1].code, 11u);
}

TEST_F(KitCallbackTest, CacheFillingAnswerGoesBackToTheKit) {
    recorder.answer = [](const Event&) { return 0u; };
    EXPECT_EQ(Call(6, 0, 0), 0);
    EXPECT_FALSE(kit.Called("Cancel"));
}

TEST_F(KitCallbackTest, RepeatedBadBlockCountsUp) {
    burner->InitCallbackVars(2352, 176);
    Call(11, 10000, 4711);  // the speed step remembers the position
    recorder.Clear();
    Call(18, 4711, 0);
    Call(18, 4711, 0);
    const auto bad = recorder.OfKind(17);
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[0].value, 1u);
    EXPECT_EQ(bad[1].value, 2u);
    EXPECT_TRUE(kit.SafeGrabbing());
}

TEST_F(KitCallbackTest, EmptyRecordGivesMinusOneToTheKit) {
    // With no receiver installed, both a progress number and a plain one must return -1.
    frame.Install(DiscCallbackRecord{}, 0);
    EXPECT_EQ(Call(12, 100, 50), -1);
    EXPECT_EQ(Call(7, 0, 0), -1);
}

TEST_F(KitCallbackTest, CounterContextCountsUp) {
    std::uint32_t counter = 41;
    // For number 0 the context is a plain counter, not a burner, and the data pointers may be
    // null.
    EXPECT_EQ(CDVDBurnerGrabber::KitCallback(0, &counter, nullptr, nullptr), 0);
    EXPECT_EQ(counter, 42u);
}

TEST_F(KitCallbackTest, NameClashIsRenamedInPlace) {
    kit::NameClashRecord joliet;
    joliet.joliet = 1;
    joliet.SetJolietName(u"report.txt");
    EXPECT_EQ(CDVDBurnerGrabber::KitCallback(3, burner.get(), &joliet, nullptr), 0);
    EXPECT_EQ(joliet.action, 2u);
    // The 32 characters compared end after the year's underscore; whatever follows is left open.
    EXPECT_EQ(joliet.JolietName().substr(0, 32), u"report_Sun_Dec_13_21_56_25_2026_");

    kit::NameClashRecord iso;
    iso.SetIsoName("LONGFILENAME.TXT;1");
    CDVDBurnerGrabber::KitCallback(3, burner.get(), &iso, nullptr);
    EXPECT_EQ(iso.action, 2u);
    // Also fails if the dot is missing, because npos is greater than 8.
    EXPECT_LE(iso.IsoName().find('.'), 8u);
    EXPECT_TRUE(iso.IsoName().ends_with(".TXT;1"));
}

}  // namespace
}  // namespace rondelinectrl::test

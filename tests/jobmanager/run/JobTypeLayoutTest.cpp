/*
 * Checks the rules behind the job-type radios, the Tools switches and the moving of queue rows by
 * calling free functions with plain values, a settings map and fake queues. The radio layout and
 * ConvertToMode are inverse views of one order, which differs between simple and advanced, so they
 * are tested against each other with the same flag. The queue tests tag rows with a quantity and
 * read the resulting order back. Both the drag and the move rules refuse a target row of -1.
 */
#include <gtest/gtest.h>

#include "jobmanager/jobs/JobTypes.h"
#include "jobmanager/run/JobTypeLayout.h"
#include "jobmanager/run/QueueRowRules.h"
#include "jobmanager/run/ToolsSwitches.h"
#include "tests/jobmanager/run/RunFakes.h"

namespace brisquel::jobmanager::test {
namespace {

// The quantity doubles as the row's identity, so an order such as 2, 3, 1 shows which row moved
// where.
JobRecord QuantityJob(int quantity) {
    JobRecord job;
    job.Quantity = quantity;
    return job;
}

std::vector<std::string> Captions(const JobTypeLayout& layout) {
    std::vector<std::string> captions;
    for (const auto& radio : layout.radios) captions.push_back(radio.caption.value_or("<none>"));
    return captions;
}

TEST(JobTypeLayoutTest, SimpleAndAdvancedRadios) {
    auto simple = UpdateJobType(true, false, 1);
    ASSERT_TRUE(simple);
    EXPECT_EQ(Captions(*simple),
              (std::vector<std::string>{"Print Only", "Data Burn", "Audio Burn", "Mixed Burn",
                                        "DVDVideo Burn", "Disc to Disc", "", "", ""}));
    for (int i = 0; i < 9; ++i) {
        // In simple mode the last three radios still exist, with empty captions, but are hidden
        // and disabled.
        EXPECT_EQ(simple->radios[i].shown, i < 6) << i;
        EXPECT_EQ(simple->radios[i].enabled, i < 6) << i;
    }
    // Position 5 means Disc to Disc here but Disc to Image in the advanced order, so a position is
    // only meaningful together with its mode flag.
    EXPECT_EQ(ConvertToMode(5, false), kJobDiscToDisc);

    auto advanced = UpdateJobType(true, true, 1);
    ASSERT_TRUE(advanced);
    EXPECT_EQ(Captions(*advanced), (std::vector<std::string>{"Print Only", "Data Burn", "Audio Burn",
                                                             "Mixed Burn", "DVDVideo Burn", "Disc to Image",
                                                             "Disc to Disc", "Streaming", "Auto Insert"}));
    for (const auto& radio : advanced->radios) EXPECT_TRUE(radio.shown && *radio.enabled);

    // The table agrees with the landed conversions in both modes.
    const std::int32_t modeOfKind[] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
    // Going from kind to position and back to mode must give the same answer in both orders,
    // hidden radios included. Mode 2 has no entry of its own in the table.
    for (bool adv : {false, true}) {
        auto layout = UpdateJobType(true, adv, 1);
        for (int kind = 0; kind < 9; ++kind)
            EXPECT_EQ(ConvertToMode(layout->positions[kind], adv), modeOfKind[kind]);
    }
    EXPECT_EQ(simple->positions[kKindDiscToImage], 6);
    EXPECT_EQ(advanced->positions[kKindDiscToImage], 5);
}

TEST(JobTypeLayoutTest, UnitWithoutDrivesOffersOnlyPrintOnly) {
    for (bool advanced : {false, true}) {
        auto layout = UpdateJobType(true, advanced, 0);
        ASSERT_TRUE(layout);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(*layout->radios[i].enabled, i == 0) << i;
    }
    // With the first argument false there is no layout at all, even though a drive is reported.
    EXPECT_FALSE(UpdateJobType(false, true, 1));
}

TEST(ToolsSwitchesTest, QueueWizardAndAdvanced) {
    MapSettings settings;
    EXPECT_TRUE(OnToolsEnablequeue(settings));
    // The default of -1 makes a missing entry fail instead of passing for a stored 0.
    EXPECT_EQ(settings.ReadInt("Queue", -1), 1);

    FakeQueue queue;
    for (int q : {1, 2, 3}) queue.Append(QuantityJob(q));
    // Switching to the wizard stores 0 and leaves just the row passed in, 1, ticked.
    EXPECT_FALSE(OnToolsEnablewizard(settings, &queue, 1));
    EXPECT_EQ(settings.ReadInt("Queue", -1), 0);
    EXPECT_FALSE(queue.GetCheck(0));
    EXPECT_TRUE(queue.GetCheck(1));
    EXPECT_FALSE(queue.GetCheck(2));

    // Nothing is stored yet, so the first call counts as switching on; the second toggles back to
    // 0.
    EXPECT_EQ(OnToolsEnableadvancedfeatures(settings), 1);
    EXPECT_EQ(OnToolsEnableadvancedfeatures(settings), 0);
    EXPECT_EQ(settings.ReadInt("Advanced", -1), 0);
}

TEST(QueueDragTest, OnlyADropOnTheDragsOwnListMovesTheRow) {
    FakeQueue queue;
    for (int q : {1, 2, 3}) queue.Append(QuantityJob(q));
    int otherWindow = 0;
    struct Case {
        const void* over;
        int dropRow;
        std::vector<int> order;
    } cases[] = {
        {&otherWindow, 2, {1, 2, 3}},
        {nullptr, 2, {1, 2, 3}},
        {&queue, -1, {1, 2, 3}},
        {&queue, 2, {2, 3, 1}},
    };
    for (const Case& c : cases) {
        FakeQueue rows;
        for (int q : {1, 2, 3}) rows.Append(QuantityJob(q));
        // The outer queue only supplies the address of the drag's own list; the move acts on rows.
        // Dragging row 0 to row 2 turns 1, 2, 3 into 2, 3, 1.
        QueueDrag drag{&queue, 0, c.dropRow, true};
        EndQueueDrag(drag, c.over == &queue ? static_cast<const void*>(&queue) : c.over, rows);
        EXPECT_EQ(rows.Quantities(), c.order);
        // The drag ends even when the drop is refused.
        EXPECT_FALSE(drag.dragging);
    }
}

TEST(QueueRowRulesTest, NewRowsAndMovesRespectTheRunningRow) {
    // Each expected row is one past the larger of selected and running: 3 and 0 give 4, -1 and 0
    // give 1.
    struct Insert {
        int selected, running, row;
    } inserts[] = {{-1, -1, 0}, {2, -1, 3}, {-1, 0, 1}, {0, 0, 1}, {3, 0, 4}};
    for (Insert c : inserts) EXPECT_EQ(NewJobInsertRow(c.selected, c.running), c.row);
    // A move is refused when it starts from or lands on the running row; rows below it may still
    // trade places.
    struct Move {
        int from, to, running;
        bool allowed;
    } moves[] = {{0, 2, -1, true}, {0, -1, -1, false}, {0, 2, 0, false},
                 {2, 0, 0, false}, {2, 1, 0, true},    {1, 3, 0, true}};
    for (Move c : moves)
        EXPECT_EQ(CanMoveRow(c.from, c.to, c.running), c.allowed) << c.from << c.to << c.running;
}

}  // namespace
}  // namespace brisquel::jobmanager::test

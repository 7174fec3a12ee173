/*
 * Tests what happens before a maintenance action starts: the printer is asked, its answer or
 * failure decides whether the action goes on, and a sleeping printer or an open cover is waited
 * out. Transactions, dialogs, states and pauses are passed in as callables, so the tests play them
 * from scripts and need neither a printer nor real waiting. The last test covers the decision
 * whether an alignment is due, which also changes the stored settings.
 */
#include "driver/plugins/common/MaintenanceFlow.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/StatusPackets.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

BidiPacket ReplyWith(std::vector<BidiItem> items) {
    BidiPacket packet(0x50, BidiPacket::kKindItems, std::vector<std::uint8_t>{0x81, 0x00});
    packet.SetItems(items);
    return packet;
}

// The reply holds just the four-byte identifier, the value that the flow compares with
// GetDeviceID().
PrinterChannel::Reply Answered(std::uint32_t identifier) {
    PrinterChannel::Reply reply;
    reply.answered = true;
    reply.packet = ReplyWith({BidiItem::Number(items::kDeviceIdentifier, 4, identifier)});
    return reply;
}

// Sets only the pipe result. The answered flag and the packet keep their defaults.
PrinterChannel::Reply Failed(std::uint32_t result) {
    PrinterChannel::Reply reply;
    reply.pipeResult = result;
    return reply;
}

// Records the dialogs the flow shows and answers them from scripts.
struct Script {
    std::deque<PrinterChannel::Reply> replies;
    std::deque<int> commAnswers;
    std::string log;
    int asked = 0;

    Transaction transact() {
        // The callables made here and in prompts() keep a pointer to the script, so it must
        // outlive them.
        return [this](const BidiPacket&) {
            ++asked;
            auto reply = replies.front();
            // The last reply stays in the queue and is given again, so a single Failed(1008)
            // stands for a printer that remains unreachable. The list must start with at least one
            // reply.
            if (replies.size() > 1) replies.pop_front();
            return reply;
        };
    }
    MaintenancePrompts prompts() {
        MaintenancePrompts p;
        p.communicationDialog = [this] {
            log += "comm ";
            // Each dialog uses up one answer, and front() on an empty deque is undefined. A row
            // therefore needs as many answers as the dialogs it leads to; 1 tries again and 2
            // gives up.
            int answer = commAnswers.front();
            commAnswers.pop_front();
            return answer;
        };
        p.message = [this](int id) { log += "msg" + std::to_string(id) + " "; };
        p.notAttached = [this] { log += "notattached "; };
        return p;
    }
};

TEST(AskPrinterForAction, PipeResultTable) {
    const std::uint32_t us = GetDeviceID();
    using A = PageAction;
    struct Case {
        const char* what;
        A action;
        std::deque<PrinterChannel::Reply> replies;
        std::deque<int> comm;
        bool goesOn;
        int asked;
        std::string log;
    };
    // 1008 opens the communication dialog, 1009 and 1011 count as busy, 1010 gives a message that
    // depends on the action, and 1013 is tried once more without a dialog before it is treated
    // like 1008. In "unreachable cancelled" the first failure is answered with 1, the second
    // request fails as well and 2 ends it: two requests, two dialogs. An alignment accepts a
    // foreign or missing identifier, while the nozzle check doesn't.
    const Case cases[] = {
        {"answer", A::NozzleCheck, {Answered(us)}, {}, true, 1, ""},
        {"other model", A::InstallCartridge, {Answered(us + 1)}, {}, false, 1, "notattached "},
        {"other model is fine for align", A::Align, {Answered(us + 1)}, {}, true, 1, ""},
        {"unreachable then answer", A::NozzleCheck, {Failed(1008), Answered(us)}, {1}, true, 2, "comm "},
        {"unreachable cancelled", A::Align, {Failed(1008)}, {1, 2}, false, 2, "comm comm "},
        // A busy printer is said once and ends every action: no Retry box follows.
        {"busy ends install", A::InstallCartridge, {Failed(1009)}, {}, false, 1, "msg52 "},
        {"busy ends the nozzle check", A::NozzleCheck, {Failed(1011), Answered(us)}, {}, false, 1, "msg52 "},
        {"busy ends the alignment", A::Align, {Failed(1009), Answered(us)}, {}, false, 1, "msg52 "},
        {"no answer nozzle", A::NozzleCheck, {Failed(1010)}, {}, false, 1, "msg6 "},
        {"no answer align", A::Align, {Failed(1010)}, {}, false, 1, "msg8 "},
        {"no server: one more try", A::NozzleCheck, {Failed(1013), Answered(us)}, {}, true, 2, ""},
        {"no server twice: unreachable", A::Align, {Failed(1013)}, {2}, false, 2, "comm "},
        {"other failure: empty reply", A::Align, {Failed(0)}, {}, true, 1, ""},
        {"empty reply is never our model", A::NozzleCheck, {Failed(0)}, {}, false, 1, "notattached "},
    };
    for (const Case& c : cases) {
        // The values fill the members in the order of their declaration, so a new member in front
        // would shift them. The queues are copied, which leaves the table unchanged.
        Script script{c.replies, c.comm, {}, 0};
        int loads = 0;
        auto result = AskPrinterForAction(c.action, script.transact(), script.prompts(), [&] { ++loads; });
        EXPECT_EQ(result.has_value(), c.goesOn) << c.what;
        EXPECT_EQ(script.asked, c.asked) << c.what;
        EXPECT_EQ(script.log, c.log) << c.what;
        // Repeated requests must not run this callback again.
        EXPECT_LE(loads, 1) << c.what;
    }
}

TEST(AskPrinterForAction, InstallAsksForTheIdentifierOnly) {
    std::vector<std::uint8_t> sent;
    auto transact = [&](const BidiPacket& request) {
        auto bytes = request.bytes();
        sent.assign(bytes.begin(), bytes.end());
        return Answered(GetDeviceID());
    };
    // No prompts are needed, because the printer answers at once with the expected identifier and
    // no dialog comes up.
    ASSERT_TRUE(AskPrinterForAction(PageAction::InstallCartridge, transact, {}));
    const BidiPacket one = GetItemPacket(items::kDeviceIdentifier);
    EXPECT_EQ(sent, std::vector<std::uint8_t>(one.bytes().begin(), one.bytes().end()));
    // The nozzle check goes through the same call but asks for the full set of items, and the
    // captured bytes are overwritten by the new request.
    ASSERT_TRUE(AskPrinterForAction(PageAction::NozzleCheck, transact, {}));
    const BidiPacket all = GetAllItemsPacket();
    EXPECT_EQ(sent, std::vector<std::uint8_t>(all.bytes().begin(), all.bytes().end()));
}

TEST(WaitForPrinterReady, StatesTable) {
    struct Case {
        const char* what;
        std::vector<ItemResult> states;
        std::deque<int> coverAnswers;
        bool ready;
        int wakes;
        int covers;
    };
    // The third value tells the states apart: 3 is asleep, 4 an open cover, 1 idle. A printer that
    // gives no state counts as ready, so a missing answer doesn't hold up the action.
    const ItemResult asleep{true, 1, 3, 0}, cover{true, 1, 4, 0}, idle{true, 1, 1, 0},
        none{false, 0, 0, 1008};
    const Case cases[] = {
        {"idle", {idle}, {}, true, 0, 0},
        {"no answer", {none}, {}, true, 0, 0},
        {"asleep twice", {asleep, asleep, idle}, {}, true, 2, 0},
        {"cover closed", {cover, cover, idle}, {1, 1}, true, 0, 2},
        {"cover cancelled", {cover}, {2}, false, 0, 1},
    };
    for (const Case& c : cases) {
        std::size_t next = 0;
        int wakes = 0, covers = 0;
        std::vector<std::chrono::milliseconds> pauses;
        std::deque<int> answers = c.coverAnswers;
        // The callables are, in order, the state query, the wake, the pause and the cover dialog.
        // The query repeats its last state once the list is used up, so a lone cover state lasts
        // until the dialog is answered with 2.
        const bool ready =
            WaitForPrinterReady([&] { return c.states[std::min(next++, c.states.size() - 1)]; },
                                [&] { ++wakes; }, [&](std::chrono::milliseconds ms) { pauses.push_back(ms); },
                                [&] {
                                    ++covers;
                                    int a = answers.front();
                                    answers.pop_front();
                                    return a;
                                });
        EXPECT_EQ(ready, c.ready) << c.what;
        EXPECT_EQ(wakes, c.wakes) << c.what;
        EXPECT_EQ(covers, c.covers) << c.what;
        // Exactly one pause of kWakePause belongs to each wake: two wakes give two pauses, and
        // waiting for the cover adds none.
        EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(c.wakes, kWakePause)) << c.what;
    }
}

TEST(AlignmentNeededAfterReply, NewCartridgeOrStoredFlag) {
    test::TempRoot root;
    PrinterSettings settings("disc1");
    struct Case {
        std::uint32_t stored;
        std::uint32_t newLeft, newRight;
        bool needed;
    };
    // Either new-cartridge item or the stored flag is enough on its own. In rows two and three the
    // stored value must change from 0 to 1, so the need outlasts this reply.
    const Case cases[] = {{0, 0, 0, false}, {0, 1, 0, true}, {0, 0, 1, true}, {1, 0, 0, true}};
    for (const Case& c : cases) {
        // Written again for each row, since the row before may have left the flag at 1.
        ASSERT_TRUE(settings.WriteAlignNeed(c.stored));
        const BidiPacket reply = ReplyWith({BidiItem::Number(items::kNewLeft, 1, c.newLeft),
                                            BidiItem::Number(items::kNewRight, 1, c.newRight)});
        EXPECT_EQ(AlignmentNeededAfterReply(settings, reply), c.needed)
            << c.stored << c.newLeft << c.newRight;
        // Starts at a value that no row expects, so a read that stores nothing can't pass for a
        // cleared flag.
        std::uint32_t after = 9;
        settings.ReadAlignNeed(&after);
        EXPECT_EQ(after, c.needed ? 1u : 0u);
    }
}

}  // namespace
}  // namespace brisquel::driver

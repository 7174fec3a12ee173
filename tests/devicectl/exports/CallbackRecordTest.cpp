/*
 * Checks that callback records pass a report with its arguments to a member function of a listener
 * and return its answer, and that an empty record returns a default answer instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devicectl/exports/CallbackRecord.h"

namespace {

using rondelinectrl::MakeDiscCallback;
using rondelinectrl::MakeRobotCallback;

struct Listener {
    std::vector<std::vector<std::uint64_t>> robotEvents;
    std::vector<std::vector<std::uint64_t>> discEvents;
    // Differs from the default answer of 1, and OnDisc adds one to it, so 7 and 8 tell which
    // method was called.
    std::uint32_t answer = 7;

    std::uint32_t OnRobot(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                          std::uintptr_t context) {
        // Widened to 64 bits so that one vector can hold the context too; the signed number needs
        // a cast, because braces reject a narrowing conversion.
        robotEvents.push_back({static_cast<std::uint64_t>(device), kind, code, value, context});
        return answer;
    }
    std::uint32_t OnDisc(std::int32_t device, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                         std::uint32_t value, std::uintptr_t context) {
        discEvents.push_back({static_cast<std::uint64_t>(device), static_cast<std::uint64_t>(burner), kind,
                              code, value, context});
        return answer + 1;
    }
};

TEST(CallbackRecord, MemberFunctionRecordsCallTheirObjectWithEveryArgument) {
    Listener listener;
    // The record points at the listener, which therefore has to outlive it.
    const auto robot = MakeRobotCallback<&Listener::OnRobot>(listener);
    const auto disc = MakeDiscCallback<&Listener::OnDisc>(listener);
    const std::uintptr_t context = UINTPTR_MAX - 5;  // a full-width value survives the trip

    EXPECT_FALSE(robot.IsEmpty());
    EXPECT_EQ(robot.object, &listener);
    EXPECT_EQ(robot.Call(3, 0x80000000u, 0xFFFFFFFFu, 12, context), 7u);
    EXPECT_EQ(disc.Call(5, 0, 2, 50, 1200, context), 8u);

    ASSERT_EQ(listener.robotEvents.size(), 1u);
    EXPECT_EQ(listener.robotEvents[0],
              (std::vector<std::uint64_t>{3, 0x80000000u, 0xFFFFFFFFu, 12, context}));
    ASSERT_EQ(listener.discEvents.size(), 1u);
    EXPECT_EQ(listener.discEvents[0], (std::vector<std::uint64_t>{5, 0, 2, 50, 1200, context}));
}

TEST(CallbackRecord, EmptyRecordSkipsTheReportAndGivesTheDefaultAnswer) {
    const RobotCallbackRecord robot{};
    const DiscCallbackRecord disc{};
    EXPECT_TRUE(robot.IsEmpty());
    EXPECT_TRUE(disc.IsEmpty());
    EXPECT_EQ(robot.Call(0, 26, 0, 0, 0), 1u);
    // The optional last argument is what an empty record answers: left out, the robot record gives
    // 1, while 0 and 0x30000 come back as passed.
    EXPECT_EQ(robot.Call(0, 26, 0, 0, 0, 0), 0u);
    EXPECT_EQ(disc.Call(0, 1, 0x80000000u, 0x30000, 0, 0, 0x30000), 0x30000u);
}

}  // namespace

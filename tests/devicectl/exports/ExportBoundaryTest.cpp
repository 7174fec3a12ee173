/*
 * Checks the small helpers that stand between C-style callers and the C++ code behind them: index
 * range checks, bounded text copying, optional outputs, the wrapper that turns exceptions into
 * return values, and the mapping from a burner's result to the one a job keeps. Cases with many
 * inputs sit in tables that a loop walks, streaming the failing input into the message. The tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/ExportBoundary.h"

namespace {

using namespace rondelinectrl;

TEST(ExportBoundary, IndexRanges) {
    struct Case {
        std::int32_t index;
        bool unit;
        bool burner;
    };
    // Both ranges start at 0. Units go up to 4 and burners up to 3, so index 4 is the row that
    // tells the two checks apart.
    const Case cases[] = {{-1, false, false},       {0, true, true},   {3, true, true},
                          {4, true, false},         {5, false, false}, {INT32_MIN, false, false},
                          {INT32_MAX, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsUnitIndex(c.index), c.unit) << c.index;
        EXPECT_EQ(IsBurnerIndex(c.index), c.burner) << c.index;
    }
}

TEST(ExportBoundary, CopyTextStaysWithinTheCapacity) {
    struct Case {
        const char* text;
        std::uint32_t capacity;
        bool fits;
        std::string written;  // what the buffer holds before the terminating zero
    };
    // The capacity counts the terminating zero: "Rondeline" has nine letters, so it fits in 10 and
    // loses its last letter at 9. Capacity 1 has room for the zero alone, which is a complete copy
    // only of the empty text.
    const Case cases[] = {
        {"Rondeline", 10, true, "Rondeline"},
        {"Rondeline", 9, false, "Rondelin"},
        {"Rondeline", 1, false, ""},
        {"", 1, true, ""},
        // "é" is two bytes: a cut never leaves half of it.
        {"caf\xC3\xA9", 5, false, "caf"},
        {"caf\xC3\xA9", 6, true, "caf\xC3\xA9"},
        // A three-byte character cut after one or two of its bytes.
        {"a\xE2\x82\xAC", 3, false, "a"},
        {"a\xE2\x82\xAC", 4, false, "a"},
    };
    for (const auto& c : cases) {
        std::array<char, 16> buffer;
        // The fill makes a byte written at or past the capacity visible to the inner loop.
        buffer.fill('#');
        EXPECT_EQ(CopyText(c.text, buffer.data(), c.capacity), c.fits) << c.text << " " << c.capacity;
        EXPECT_EQ(std::string(buffer.data()), c.written) << c.text << " " << c.capacity;
        for (std::size_t i = c.capacity; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], '#') << "byte " << i << " written past the capacity";
        }
    }
}

TEST(ExportBoundary, CopyTextLeavesMissingBuffersAlone) {
    char one = '#';
    EXPECT_FALSE(CopyText("text", nullptr, 100));
    // With capacity 0 not even the terminating zero may be written.
    EXPECT_FALSE(CopyText("text", &one, 0));
    EXPECT_EQ(one, '#');
}

TEST(ExportBoundary, SetOutputSkipsANullOutput) {
    std::int32_t value = 0;
    SetOutput(&value, 42);
    EXPECT_EQ(value, 42);
    SetOutput(static_cast<std::int32_t*>(nullptr), 7);  // must not crash
}

TEST(ExportBoundary, GuardTurnsEveryExceptionIntoTheFailureResult) {
    EXPECT_EQ(GuardExport(0u, [] { return 5u; }), 5u);
    EXPECT_EQ(GuardExport(0x80000000u, []() -> std::uint32_t { throw std::runtime_error("link"); }),
              0x80000000u);
    // An int has no std::exception base, so a guard that caught only standard exceptions would let
    // this one through.
    EXPECT_EQ(GuardExport(-1, []() -> int { throw 17; }), -1);
    bool ran = false;
    GuardExport([&] {
        ran = true;
        throw std::bad_alloc();
    });
    EXPECT_TRUE(ran);
}

TEST(CallbackProtocol, JobBurnerResultKeepsWhatTheJobActsOn) {
    struct Case {
        std::uint32_t result;
        std::uint32_t kept;
    };
    // 0xF0000 contains all the bits of 0x30000 and still becomes 0x40000, so results are matched
    // as whole values and not as flags.
    const Case cases[] = {
        {0, 0},
        {0x20000, 0x20000},
        {0x30000, 0x30000},
        {0x40000000, 0x40000000},
        {0x40000, 0x40000},
        {0x50000, 0x40000},
        {0xF0000, 0x40000},
        {0x150000, 0x40000},
        {0x80000000, 0x40000},
        {1, 0x40000},
        {0xFFFFFFFF, 0x40000},
    };
    for (const auto& c : cases) EXPECT_EQ(JobBurnerResult(c.result), c.kept) << std::hex << c.result;
}

}  // namespace

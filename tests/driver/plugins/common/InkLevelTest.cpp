/*
 * Pins down the tables that turn ink counters into a level from 0 to 8, a level into a picture
 * number, and a cartridge type into the source of its display name. The last test does the same
 * for the command file that belongs to a maintenance action and a cartridge class. Expected values
 * are written out as literals, so a change in a driver table has to be repeated here on purpose.
 */
#include "driver/plugins/common/InkLevel.h"

#include <gtest/gtest.h>

#include "driver/plugins/common/DriverFiles.h"
#include "driver/plugins/common/MaintenanceFiles.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

TEST(InkLevel, IndexTable) {
    struct Case {
        std::uint32_t used, capacity;
        int index;
    };
    // The index is the ink left in eighths of the capacity: 400 of 800 used leaves 400 x 8 / 800 =
    // 4. A capacity of zero cannot be divided by and gives the unknown value whatever the count
    // is.
    const Case cases[] = {
        {0, 800, 8},
        {800, 800, 0},
        {50, 800, 8},   // 7.5 rounds half up
        {51, 800, 7},   // 7.49
        {750, 800, 1},  // 0.5 rounds up
        {751, 800, 0},  // 0.49
        {400, 800, 4},
        {801, 800, 0},  // beyond the capacity: out of range
        {4'000'000'000u, 455'000'000, 0},
        {0, 0, kInkLevelUnknown},
        {123, 0, kInkLevelUnknown},
        // Full-size counts: (capacity - used) x 16 exceeds 32 bits.
        {0, 455'000'000, 8},
        {227'500'000, 455'000'000, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InkLevelIndex(c.used, c.capacity), c.index) << c.used << "/" << c.capacity;
    }
}

TEST(InkLevel, UsedIsTheLargestColourCounterAndPictureFollowsTheKind) {
    InkCounters counters{};
    counters[5] = 10;   // C0
    counters[8] = 900;  // M0
    counters[11] = 30;  // Y0
    counters[2] = 7;    // K0
    // Type 7 takes the largest of its three counts, 10, 900 and 30, while type 6 has the single
    // count 7.
    EXPECT_EQ(InkUsed(7, counters), 900u);
    EXPECT_EQ(InkUsed(6, counters), 7u);
    EXPECT_EQ(InkUsed(0, counters), 0u);
    EXPECT_EQ(SlotInkLevelIndex(0, counters), kInkLevelUnknown);  // no capacity
    // An index of 8 after 900 used means that at most a sixteenth of the capacity is gone.
    EXPECT_EQ(SlotInkLevelIndex(7, counters), 8);

    // The number is a base plus the index: 213 for types 1 and 6, 223 for types 3, 7 and 8, 233
    // for type 2. Type 6 at index 9 gives 213 + 9 = 222. An index far out of range, such as 42,
    // falls back to the picture of index 0.
    EXPECT_EQ(InkLevelPictureId(1, 0), 213);
    EXPECT_EQ(InkLevelPictureId(6, 9), 222);
    EXPECT_EQ(InkLevelPictureId(3, 8), 231);
    EXPECT_EQ(InkLevelPictureId(7, 9), 232);
    EXPECT_EQ(InkLevelPictureId(2, 8), 241);
    EXPECT_EQ(InkLevelPictureId(8, 9), 232);
    EXPECT_EQ(InkLevelPictureId(1, 42), 213);
}

TEST(InkLevel, DisplayNameSources) {
    EXPECT_EQ(CartridgeDisplayNameSource(3).oemKey, "CART_STD");
    EXPECT_EQ(CartridgeDisplayNameSource(3).stringId, 11);
    EXPECT_EQ(CartridgeDisplayNameSource(6).oemKey, "CART_BLK0");
    EXPECT_EQ(CartridgeDisplayNameSource(6).stringId, 93);
    EXPECT_EQ(CartridgeDisplayNameSource(8).stringId, 94);
    // Type 0 has no OEM key, only a string number, and the unknown type ends at the same string.
    EXPECT_TRUE(CartridgeDisplayNameSource(0).oemKey.empty());
    EXPECT_EQ(CartridgeDisplayNameSource(0).stringId, 23);
    EXPECT_EQ(CartridgeDisplayNameSource(kCartridgeUnknown).stringId, 23);
}

TEST(MaintenanceFiles, NamesByClass) {
    using A = MaintenanceAction;
    struct Case {
        A action;
        std::uint32_t cartridgeClass;
        const char* name;
    };
    // The digit in the name can't be computed from the class: class 4 shares the nozzle file of
    // class 2 but the alignment file of class 3.
    const Case cases[] = {
        {A::NozzleCheck, 0, "qovacln1.out"},      {A::NozzleCheck, 1, "qovacln3.out"},
        {A::NozzleCheck, 2, "qovacln4.out"},      {A::NozzleCheck, 3, "qovacln6.out"},
        {A::NozzleCheck, 4, "qovacln4.out"},      {A::NozzleCheck, kClassInvalid, ""},
        {A::Alignment, 0, "qovaalg1.out"},        {A::Alignment, 1, "qovaalg3.out"},
        {A::Alignment, 2, "qovaalg4.out"},        {A::Alignment, 3, "qovaalg6.out"},
        {A::Alignment, 4, "qovaalg6.out"},        {A::Alignment, kClassInvalid, ""},
        {A::MediaCalibration, 2, "qovamcal.out"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaintenanceFileName(c.action, c.cartridgeClass), c.name) << c.cartridgeClass;
    }
    test::TempRoot root;
    EXPECT_EQ(MaintenanceFilePath(A::Alignment, 2), DriverDataFolder() / "qovaalg4.out");
    // An invalid class must give an empty path. Joining the data folder with an empty name would
    // give the folder itself, which is not empty.
    EXPECT_TRUE(MaintenanceFilePath(A::Alignment, kClassInvalid).empty());
}

}  // namespace
}  // namespace brisquel::driver

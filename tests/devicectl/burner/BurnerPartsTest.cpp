/*
 * Checks the small building blocks of a burn against fixed inputs: speed lookup, clash-free file
 * names, the track table, result texts and the parsers for DVD title sets and volume descriptors.
 * Only the speed test goes through the fixture's burner; the rest call the code under test
 * directly. Two builders make minimal disc structures in memory, and tests then change single
 * bytes to provoke a refusal. The name-clash functions keep state for the whole process, so tests
 * of them avoid relying on what earlier calls left behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "BurnerFixture.h"
#include "devicectl/burner/IfoParser.h"
#include "devicectl/burner/NameClash.h"
#include "devicectl/burner/TrackTable.h"
#include "devicectl/burner/VolumeDescriptor.h"
#include "devicectl/exports/BurnerResultText.h"
#include "tests/support/HostilePaths.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl::test {
namespace {

// A fixed broken-down time, so stamped names can be compared letter by letter. tm_year counts from
// 1900 and tm_mon from 0, so 126 and 11 mean December 2026; tm_wday is set by hand because no
// mktime call derives it.
std::tm Sunday() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_wday = 0;
    t.tm_hour = 21;
    t.tm_min = 56;
    t.tm_sec = 25;
    return t;
}

using SpeedsTest = BurnerFixture;

TEST_F(SpeedsTest, IndexesMapThroughTheTables) {
    // The first four results are multiples of the CD 1x rate of 176 (52 x 176 = 9152, 48 x 176 =
    // 8448), the last two of the DVD 1x rate of 1385 (20 x 1385 = 27700).
    burner->SetDriveSpeeds(0, 1, 17, 17, 0, 11);
    const auto& s = burner->DriveSpeeds();
    EXPECT_EQ((std::vector<std::uint32_t>(s.begin(), s.begin() + 6)),
              (std::vector<std::uint32_t>{9152, 8448, 176, 176, 27700, 1385}));
    // Index 17 still gave 176 and index 11 gave 1385; 18 and 12 no longer name a speed and must
    // give 0xFFFF.
    burner->SetDriveSpeeds(18, 18, 18, 18, 12, 18);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(burner->DriveSpeeds()[i], 0xFFFFu) << i;
}

TEST(NameClashTest, IsoNames) {
    struct Case {
        const char* name;
        unsigned counter;
        const char* expected;
    };
    // The stem is cut so that it fits eight characters with the counter: DOCUMENTS keeps seven
    // letters for 1 but six for 12. A one-letter name gets a two-digit counter, and of several
    // extensions the last one stays. NAME.LONGEXT, with an extension over three letters, is cut as
    // a whole to seven characters before the counter.
    const std::vector<Case> cases{
        {"DOCUMENTS.TXT;1", 1, "DOCUMEN1.TXT;1"},
        {"NOTES.TXT;1", 2, "NOTES2.TXT;1"},
        {"ABCDEFGH.TXT;1", 3, "ABCDEFG3.TXT;1"},
        {"DOCUMENTS.TXT;1", 12, "DOCUME12.TXT;1"},
        {"A", 4, "A04"},
        {"README", 5, "README5"},
        {"ARCHIVE.TAR.GZ", 6, "ARCHIVE6.GZ"},
        {"NAME.LONGEXT", 7, "NAME.LO7"},
    };
    for (const auto& c : cases) EXPECT_EQ(UniqueIsoName(c.name, c.counter), c.expected) << c.name;
}

TEST(NameClashTest, IsoCounterIsProcessWideAndBufferBound) {
    char first[32] = "NOTES.TXT;1";
    char second[32] = "NOTES.TXT;1";
    MakeUniqueIsoName(first);
    MakeUniqueIsoName(second);
    // The counter's value depends on earlier calls in the process, so only the difference between
    // the names can be checked.
    EXPECT_STRNE(first, second);
    // Three letters and the terminator already fill this buffer, so a counter must not lengthen
    // the name.
    char tiny[4] = "ABC";
    MakeUniqueIsoName(tiny);
    EXPECT_EQ(std::strlen(tiny), 3u);
}

TEST(NameClashTest, JolietNames) {
    struct Case {
        std::u16string name;
        unsigned counter;
        std::size_t capacity;
        std::u16string expected;
    };
    // The stamp with its closing underscore takes 26 characters, so longname.txt would need 8 + 26
    // + 4 = 38. At capacity 36 the stem loses two letters while stamp and extension stay whole.
    // Without an extension there is no closing underscore, and the counter shows from 2 on.
    const std::vector<Case> cases{
        {u"report.txt", 1, 267, u"report_Sun_Dec_13_21_56_25_2026_.txt"},
        {u"README", 1, 267, u"README_Sun_Dec_13_21_56_25_2026"},
        {u"report.txt", 2, 267, u"report_Sun_Dec_13_21_56_25_2026_2_.txt"},
        {u"a:b c.txt", 1, 267, u"a:b c_Sun_Dec_13_21_56_25_2026_.txt"},
        {u"longname.txt", 1, 36, u"longna_Sun_Dec_13_21_56_25_2026_.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UniqueJolietName(c.name, Sunday(), c.counter, c.capacity), c.expected);
    }
}

TEST(NameClashTest, JolietNameTakenTwiceGetsACounterAndStaysInItsField) {
    // The names given out are remembered for the whole process: a fresh name per run.
    static int run = 0;
    const std::string base = "clash" + std::to_string(++run);
    const std::u16string name = std::u16string(base.begin(), base.end()) + u".doc";
    const std::u16string stamped = std::u16string(base.begin(), base.end()) + u"_Sun_Dec_13_21_56_25_2026_";
    std::array<char16_t, 48> a{}, b{};
    std::copy(name.begin(), name.end(), a.begin());
    std::copy(name.begin(), name.end(), b.begin());
    MakeUniqueJolietName(a, Sunday());
    MakeUniqueJolietName(b, Sunday());
    EXPECT_EQ(std::u16string(a.data()), stamped + u".doc");
    EXPECT_EQ(std::u16string(b.data()), stamped + u"2_.doc");
    // Twelve units cannot hold the stamp, yet the names must still end in a terminator and differ
    // from each other.
    std::array<char16_t, 12> small{}, small2{};
    std::copy(name.begin(), name.end(), small.begin());
    std::copy(name.begin(), name.end(), small2.begin());
    MakeUniqueJolietName(small, Sunday());
    MakeUniqueJolietName(small2, Sunday());
    EXPECT_EQ(small.back(), u'\0');
    EXPECT_NE(std::u16string(small.data()), std::u16string(small2.data()));
}

TEST(TrackTableTest, AcceptsNinetyNineTracksAtMost) {
    TrackTable table;
    // The size arrives as low and high 32-bit halves: 5 and 1 make 2^32 + 5.
    EXPECT_TRUE(table.SetTrackInfo("t99", 1, 0, 99, 5, 1));
    EXPECT_FALSE(table.SetTrackInfo("t100", 1, 0, 100, 5, 0));
    EXPECT_FALSE(table.SetCDTextTitle("x", -1));
    EXPECT_EQ(table.Entry(99).size, (1ull << 32) + 5);
    EXPECT_TRUE(table.Entry(100).file.empty());
    EXPECT_TRUE(table.Entry(1000).file.empty());
    // Track 99 alone does not count; once track 1 is set the count is 1, with 99 still filled.
    EXPECT_EQ(table.Count(), 0);
    EXPECT_TRUE(table.SetTrackInfo("t1", 1, 0, 1, 1, 0));
    EXPECT_EQ(table.Count(), 1);
}

TEST(BurnerResultTextTest, TextsKeepTheirWording) {
    EXPECT_EQ(BurnerResultText(0), "");
    EXPECT_EQ(BurnerResultText(0x20000), "");
    EXPECT_EQ(BurnerResultText(0x30000), "No disc in drive.");
    EXPECT_EQ(BurnerResultText(0x100000), "CDBG not create.");
    EXPECT_EQ(BurnerResultText(0x160000), "Incorrect media type.  Expected CD-R/RW.");
    EXPECT_EQ(BurnerResultText(0x40000000), "Disc canceled by user or timeout.");
    EXPECT_EQ(BurnerResultText(0x200000), "");
}

// A title-set file with program chains of the given play times (h, m, s, frames).
std::vector<std::uint8_t> TitleSet(std::vector<std::array<std::uint8_t, 4>> times, std::uint8_t a,
                                   std::uint8_t b) {
    std::vector<std::uint8_t> file(2048 * 2 + 64 * times.size() + 64, 0);
    file[0xCF] = 1;  // program-chain table at sector 1
    file[0x200] = a;
    file[0x201] = b;
    const std::size_t table = 2048;
    file[table + 1] = static_cast<std::uint8_t>(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Chain offsets are relative to the table, and only their lowest byte is written, so this
        // builder works for up to six chains: the sixth starts at 224, a seventh would need 256.
        const std::uint32_t offset = static_cast<std::uint32_t>(64 + 32 * i);
        file[table + 12 + 8 * i + 3] = static_cast<std::uint8_t>(offset);
        std::copy(times[i].begin(), times[i].end(), file.begin() + static_cast<long>(table + offset + 4));
    }
    return file;
}

TEST(IfoTest, LongestChainChoosesTheFile) {
    brisquel::test::TempRoot root;
    const auto folder = root / "disc";
    std::filesystem::create_directories(folder / "VIDEO_TS");
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(folder / "VIDEO_TS" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // The second file wins with 1:05 against 0:20, so the attributes must come from its bytes 0xFF
    // and 0x13. Its lower-case name must be found as well.
    write("VTS_01_0.IFO", TitleSet({{0, 10, 0, 0}, {0, 20, 0, 0}}, 0x00, 0x00));
    write("vts_02_0.ifo", TitleSet({{1, 5, 0, 0xC0}}, 0xFF, 0x13));
    DvdVideoAttributes attributes{};
    ASSERT_TRUE(ParseIFO(folder, attributes));
    EXPECT_EQ(attributes, (DvdVideoAttributes{1, 2, 3, 3, 3, 1, 2, 0, 16}));

    auto damaged = TitleSet({{2, 0, 0, 0}}, 0, 0);
    // The big-endian offset turns from 0x40 into 0x7F40, or 32576, in a file of 4224 bytes. One
    // damaged title set fails the whole folder, although the other two are still readable.
    damaged[2048 + 12 + 2] = 0x7F;  // chain offset far outside the file
    write("VTS_03_0.IFO", damaged);
    EXPECT_FALSE(ParseIFO(folder, attributes));
    EXPECT_FALSE(ParseIFO(root / "nothing", attributes));
}

TEST(IfoTest, TitleSetsThatAreNotSmallRegularFilesAreRefusedAtOnce) {
    brisquel::test::TempRoot root;
    int n = 0;
    for (const auto& hostile : brisquel::test::MakeHostilePaths(root.path())) {
        SCOPED_TRACE(hostile.what);
        const auto folder = root / ("disc" + std::to_string(n++));
        std::filesystem::create_directories(folder / "VIDEO_TS");
        std::filesystem::create_symlink(hostile.path, folder / "VIDEO_TS" / "VTS_01_0.IFO");
        DvdVideoAttributes attributes{};
        // The time limit catches a parser that reads through a slow or endless target before
        // refusing it.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ParseIFO(folder, attributes));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(IfoTest, BoundsOfEveryOffset) {
    std::uint32_t longest = 0;
    DvdVideoAttributes attributes{};
    EXPECT_FALSE(ParseIfoBytes({}, longest, attributes));
    auto file = TitleSet({{0, 1, 0, 0}}, 1, 1);
    // The sector becomes 0x10000001. Multiplied by 2048 in 32 bits it would wrap to 2048, the real
    // table's position, so the check needs wider arithmetic.
    file[0xCC] = 0x10;  // table sector far beyond the end
    EXPECT_FALSE(ParseIfoBytes(file, longest, attributes));
    file = TitleSet({{0, 1, 0, 0}}, 1, 1);
    // The 255 entries end at byte 4096, still inside the file, but the eighth takes its offset
    // from the first chain's play time and reads 65536, far outside.
    file[2048 + 1] = 0xFF;  // more chains than the file holds
    EXPECT_FALSE(ParseIfoBytes(file, longest, attributes));
}

std::vector<std::uint8_t> Descriptors(bool joliet) {
    std::vector<std::uint8_t> bytes(2048 * 3, 0);
    auto put = [&](std::size_t block, std::uint8_t type) {
        bytes[block * 2048] = type;
        std::memcpy(&bytes[block * 2048 + 1], "CD001", 5);
        bytes[block * 2048 + 6] = 1;
    };
    put(0, 1);
    std::memcpy(&bytes[40], "PRIMARY LABEL                   ", 32);
    // Sizes are little-endian here: 0x10 at 80 gives 16 blocks, and 0x08 in the high byte at 129
    // gives 2048 bytes each.
    bytes[80] = 0x10;  // 16 blocks
    bytes[129] = 0x08;
    if (joliet) {
        put(1, 2);
        std::memcpy(&bytes[2048 + 88], "%/E", 3);
        const char16_t label[] = u"Jöliet";
        // Joliet labels are big-endian 16-bit characters, so the high byte goes first; the field
        // is padded with spaces to 16 characters.
        for (int i = 0; i < 6; ++i) {
            bytes[2048 + 40 + 2 * i] = static_cast<std::uint8_t>(label[i] >> 8);
            bytes[2048 + 41 + 2 * i] = static_cast<std::uint8_t>(label[i]);
        }
        for (int i = 6; i < 16; ++i) bytes[2048 + 41 + 2 * i] = ' ';
        put(2, 255);
    } else {
        put(1, 255);
    }
    return bytes;
}

TEST(VolumeDescriptorTest, LabelAndSizeFromTheDisc) {
    const auto primary = ReadVolumeDescriptors(Descriptors(false));
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->label, "PRIMARY LABEL");
    EXPECT_EQ(primary->sizeBytes, 16u * 2048);
    // The builder writes no serial, so the reader has to derive one.
    EXPECT_NE(primary->serial, 0u);
    const auto joliet = ReadVolumeDescriptors(Descriptors(true));
    ASSERT_TRUE(joliet);
    EXPECT_EQ(joliet->label, "Jöliet");
    EXPECT_FALSE(ReadVolumeDescriptors(std::vector<std::uint8_t>(100, 0)));
}

}  // namespace
}  // namespace rondelinectrl::test

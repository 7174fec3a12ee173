/*
 * Exercises the loading of robot firmware images: WriteRobotImage builds an image in memory,
 * MapImages hands it out by number, and CHexFile copies its loaded sections into a flat buffer
 * pre-filled with 0xFF. The malformed cases damage a good image and require that buffer to stay
 * untouched. The last two tests cover the block count derived from the program end and the lookup
 * of image files in a folder.
 */
#include "devicectl/robot/CHexFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "devicectl/robot/CHandler.h"
#include "devicectl/robot/FirmwareImageFolder.h"
#include "tests/support/TempRoot.h"
#include "tools/mkrobotimage/RobotImageWriter.h"

namespace {

using brisquel::tools::RobotImageSection;
using brisquel::tools::WriteRobotImage;
using rondelinectrl::CHandler;
using rondelinectrl::CHexFile;
using Bytes = std::vector<std::uint8_t>;

class MapImages final : public rondelinectrl::FirmwareImages {
public:
    std::optional<Bytes> Load(std::uint32_t id) override {
        const auto it = images.find(id);
        if (it == images.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::uint32_t, Bytes> images;
};

// Stores value most significant byte first, so 0x400 becomes 00 00 04 00. There is no bounds
// check: at + 3 must lie inside the image.
void Put32(Bytes& image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(CHexFile, LoadsSectionsAtTheirAddressesAndKeepsTheRestErased) {
    MapImages images;
    images.images[16000] = WriteRobotImage({RobotImageSection{".text", 0x400, {1, 2, 3}},
                                            RobotImageSection{".data", 0x2FFE, {4, 5}},
                                            RobotImageSection{".bss", 0x5000, {9, 9, 9}, 0x10}});
    CHexFile hex(images);
    Bytes buffer(CHexFile::kBufferSize, 0xFF);
    ASSERT_TRUE(hex.ReadFile(16000, buffer));
    // The window starts one byte before .text and ends one byte after it, so a section shifted or
    // lengthened by one shows up.
    EXPECT_EQ(Bytes(buffer.begin() + 0x3FF, buffer.begin() + 0x404), (Bytes{0xFF, 1, 2, 3, 0xFF}));
    EXPECT_EQ(Bytes(buffer.begin() + 0x2FFE, buffer.begin() + 0x3001), (Bytes{4, 5, 0xFF}));
    EXPECT_EQ(buffer[0x5000], 0xFF);  // flags 0x10: not loaded
    // .data ends at 0x2FFE + 2 = 0x3000; the unloaded .bss at 0x5000 must not raise the bound.
    EXPECT_EQ(hex.GetProgBound(16000), 0x3000u);
    EXPECT_FALSE(hex.ReadFile(16001, buffer));
    EXPECT_EQ(hex.GetProgBound(16001), 1u);

    const auto sections = CHexFile::ParseSections(images.images[16000]);
    ASSERT_TRUE(sections);
    ASSERT_EQ(sections->size(), 3u);
    EXPECT_EQ((*sections)[1].name, ".data");
    EXPECT_EQ((*sections)[1].address, 0x2FFEu);
    EXPECT_EQ((*sections)[1].size, 2u);
    EXPECT_FALSE((*sections)[2].Loaded());
}

TEST(CHexFile, LongNamesComeFromTheNameOffset) {
    Bytes image = WriteRobotImage({RobotImageSection{"", 0x400, {7}}});
    const auto nameAt = image.size();
    const std::string name = ".a_long_section_name";
    image.insert(image.end(), name.begin(), name.end());
    image.push_back(0);
    // Offset 20 is the first section header, and its bytes 4 to 7 hold the position of the
    // zero-terminated name appended above.
    Put32(image, 20 + 4, static_cast<std::uint32_t>(nameAt));
    const auto section = CHexFile::LoadSection(image, 20);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->name, name);
}

struct Malformed {
    const char* name;
    std::function<void(Bytes&)> spoil;
};

void PrintTo(const Malformed& c, std::ostream* os) {
    *os << c.name;
}

class CHexFileMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(CHexFileMalformed, LoadsNothing) {
    Bytes image = WriteRobotImage({RobotImageSection{".text", 0x400, Bytes(16, 0x11)}});
    GetParam().spoil(image);
    MapImages images;
    images.images[1] = image;
    CHexFile hex(images);
    Bytes buffer(CHexFile::kBufferSize, 0xFF);
    EXPECT_FALSE(hex.ReadFile(1, buffer));
    EXPECT_EQ(buffer, Bytes(CHexFile::kBufferSize, 0xFF));
    EXPECT_FALSE(CHexFile::LoadInto(image, buffer));
}

// The good image holds 16 data bytes at 0x400. A data offset of size - 4 leaves 4 of those 16
// inside the image; 0xFFFFFFF8 + 16 wraps to 8 in 32 bits, so a plain end check on the sum would
// pass; address 0xFFF8 + 16 reaches 0x10008. Bytes 2 and 3 are the section count, here 257 or 3.
INSTANTIATE_TEST_SUITE_P(
    Containers, CHexFileMalformed,
    ::testing::Values(Malformed{"short_header", [](Bytes& b) { b.resize(10); }},
                      Malformed{"too_many_sections", [](Bytes& b) { b[2] = 0x01, b[3] = 0x01; }},
                      Malformed{"headers_past_the_end", [](Bytes& b) { b[3] = 3; }},
                      Malformed{"optional_header_past_the_end", [](Bytes& b) { b[16] = 0xFF; }},
                      Malformed{
                          "data_past_the_end",
                          [](Bytes& b) { Put32(b, 20 + 20, static_cast<std::uint32_t>(b.size() - 4)); }},
                      Malformed{"data_offset_wraps", [](Bytes& b) { Put32(b, 20 + 20, 0xFFFFFFF8u); }},
                      Malformed{"section_past_the_buffer", [](Bytes& b) { Put32(b, 20 + 8, 0xFFF8); }},
                      Malformed{"address_wraps", [](Bytes& b) { Put32(b, 20 + 8, 0xFFFFFFF8u); }},
                      Malformed{"name_offset_outside",
                                [](Bytes& b) {
                                    // A zero first word selects the name offset in the second
                                    // word; without it ".text" would be read as an inline name.
                                    Put32(b, 20, 0);
                                    Put32(b, 24, 0x7FFFFFFF);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CHexFile, BlockCountFollowsTheProgramEnd) {
    struct Case {
        std::uint32_t bound, blocks;
    };
    // Blocks are 128 bytes counted from 0x400, rounded up: 0x481 is 129 bytes past it, so 2
    // blocks, and 12288 gives 11264 / 128 = 88. A bound of 1, the answer for a missing image,
    // gives 0 instead of wrapping.
    for (const auto& c : {Case{1, 0}, Case{0x400, 0}, Case{0x401, 1}, Case{0x480, 1}, Case{0x481, 2},
                          Case{12288, 88}, Case{0xFFFF, 504}}) {
        EXPECT_EQ(CHandler::BlockCount(c.bound), c.blocks) << c.bound;
    }
}

TEST(FirmwareImageFolder, ReadsImagesByNumberBesideTheLibrary) {
    brisquel::test::TempRoot root;
    const auto folder = root.path() / "share" / "brisquel" / "robot";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(rondelinectrl::FirmwareImageFolder::DefaultFolder(), folder);
    // The temporary stream closes at the end of this statement, so both bytes are in the file
    // before Load reads it.
    std::ofstream(folder / "robot16000.img", std::ios::binary) << "\x01\x02";
    rondelinectrl::FirmwareImageFolder images(folder);
    EXPECT_EQ(images.Load(16000), (Bytes{1, 2}));
    EXPECT_FALSE(images.Load(16001));
}

}  // namespace

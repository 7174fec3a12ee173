/*
 * Checks the colour path from table file to ink planes: parsing a table block and finding a table
 * by its five-part key, converting RGB pixels through that table, and choosing the table for a
 * print job. Small hand-built tables make single effects visible, while a plain reference
 * interpolation gives the expected bytes for random tables. The last test walks the generated
 * table files with every key in its ranges. Converted output is planar: plane p starts at p times
 * the plane length given to the converter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "driver/core/Color_Converter.h"
#include "driver/core/Color_Selector.h"
#include "driver/core/Color_Table_Block.h"
#include "driver/core/Raster.h"
#include "tests/driver/core/TestBlocks.h"
#include "tests/support/TempRoot.h"

namespace brisquel::core {
namespace {

using test::Affine_Lattice;
using test::Build_Block;
using test::Put_Word;
using test::Table_Key;

std::vector<uint8_t> Tiny_Block() {
    // Two tables of 8 bytes, told apart by the last key part: one filled with 0, the other with 1.
    // The second ends the block, so a lookup of 9 bytes there runs past the end.
    return Build_Block({1, 1, 1, 1, 2},
                       [](const Table_Key& k) { return std::vector<uint8_t>(8, uint8_t(k[4])); });
}

TEST(ColorTableBlock, ParsesAndLooksUpWithinBounds) {
    const auto block = Tiny_Block();
    auto parsed = Color_Table_Block::Parse(block);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Dimension_Count(), 5u);
    auto t1 = parsed->Lookup({0, 0, 0, 0, 1}, 8);
    ASSERT_TRUE(t1);
    EXPECT_EQ((*t1)[0], 1);
    EXPECT_FALSE(parsed->Lookup({0, 0, 0, 0, 2}, 8));   // key out of range
    EXPECT_FALSE(parsed->Lookup({0, 0, 0, -1, 0}, 8));  // negative key
    EXPECT_FALSE(parsed->Lookup({0, 0, 0, 0, 1}, 9));   // table runs past the block
}

TEST(ColorTableBlock, RefusesBlocksWhoseDirectoryDoesNotFit) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool parses;
        bool lookupFits;
    };
    // Word 0 is the header size, the word at byte 4 the dimension count, the sizes follow from
    // byte 8 and the offsets from byte 28, so 4 + 4 * 7 is the second table's offset. Parse
    // refuses a bad header or directory; a bad offset or missing data shows only at Lookup. The
    // large values probe overflow: 0x40000000 words of 4 bytes wrap to 0 in 32 bits, and
    // 0xFFFFFFF0 wraps once 16 is added.
    const Case cases[] = {
        {"intact", [](auto&) {}, true, true},
        {"header past the end", [](auto& b) { Put_Word(b, 0, static_cast<uint32_t>(b.size())); }, false,
         false},
        {"header below one word", [](auto& b) { Put_Word(b, 0, 2); }, false, false},
        {"huge dimension count", [](auto& b) { Put_Word(b, 4, 0x40000000); }, false, false},
        {"huge dimension size", [](auto& b) { Put_Word(b, 8, 0xFFFFFFFF); }, false, false},
        {"four dimensions", [](auto& b) { Put_Word(b, 4, 4); }, true, false},
        {"offset past the data", [](auto& b) { Put_Word(b, 4 + 4 * 7, 0xFFFFFFF0); }, true, false},
        {"truncated to the header", [](auto& b) { b.resize(3); }, false, false},
        {"data cut short", [](auto& b) { b.resize(b.size() - 1); }, true, false},
    };
    for (const auto& c : cases) {
        auto block = Tiny_Block();
        c.damage(block);
        auto parsed = Color_Table_Block::Parse(block);
        EXPECT_EQ(parsed.has_value(), c.parses) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->Lookup({0, 0, 0, 0, 1}, 8).has_value(), c.lookupFits) << c.name;
        }
    }
}

TEST(ColorDataFile, LoadsOnlyReadableWellFormedFiles) {
    test::TempRoot root;
    const auto good = root / "good.ctb";
    const auto block = Tiny_Block();
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // Load reads them.
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), block.size());
    const auto bad = root / "bad.ctb";
    std::ofstream(bad, std::ios::binary) << "not a block";
    EXPECT_TRUE(Color_Data_File::Load(good.c_str()));
    EXPECT_FALSE(Color_Data_File::Load(bad.c_str()));
    EXPECT_FALSE(Color_Data_File::Load((root / "missing.ctb").c_str()));
    EXPECT_FALSE(Color_Data_File::Load(root.path().c_str()));  // a folder
    EXPECT_FALSE(Color_Data_File::Load(""));
}

std::vector<uint8_t> Convert(uint32_t mode, const std::vector<uint8_t>& table, std::vector<uint8_t> pixels) {
    const uint32_t count = static_cast<uint32_t>(pixels.size() / 3);
    // Modes 0 to 3 give 1, 3, 4 and 6 planes. The plane length passed below equals the pixel
    // count, so the planes lie back to back and pixel i of plane p is out[p * count + i].
    const size_t planes = mode == 0 ? 1 : mode == 1 ? 3 : mode == 2 ? 4 : 6;
    std::vector<uint8_t> out(planes * count);
    Color_Converter(mode, table, count).Convert(pixels.data(), out.data(), count);
    return out;
}

TEST(ColorConverter, BlackWeighsRedGreenBlueThreeFourOne) {
    std::vector<uint8_t> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<uint8_t>(i);
    // v = (3R + 4G + B) / 8 and the byte read is 255 - v.
    const auto out = Convert(0, ramp, {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    // The ramp returns its own index, so the output shows the byte position read. Pure red gives
    // 765 / 8 = 95 after truncation and reads 160; green gives 127 and reads 128; blue gives 31
    // and reads 224.
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 255, 255 - 95, 255 - 127, 255 - 31}));
}

TEST(ColorConverter, InterpolatesAnAffineLatticeExactly) {
    // Node value 8 + 15 i0 ... per axis: plane p follows axis p, so plane p reads 255 - component
    // up to the fixed-point truncation.
    std::vector<uint8_t> table;
    for (int p = 0; p < 3; ++p) {
        const auto l = Affine_Lattice(0, p == 0 ? 15 : 0, p == 1 ? 15 : 0, p == 2 ? 15 : 0);
        table.insert(table.end(), l.begin(), l.end());
    }
    for (int r = 0; r < 256; r += 17)
        for (int g = 3; g < 256; g += 29)
            for (int b = 5; b < 256; b += 31) {
                if (r == g && g == b) continue;
                const auto out = Convert(1, table, {uint8_t(r), uint8_t(g), uint8_t(b)});
                // Component 0 lands on node 16, whose value is 16 * 15 = 240, hence the scale 240
                // / 255 instead of a plain 255 - component.
                const int expected[3] = {(255 - r) * 240 / 255, (255 - g) * 240 / 255, (255 - b) * 240 / 255};
                for (int p = 0; p < 3; ++p) EXPECT_NEAR(out[p], expected[p], 1) << r << "," << g << "," << b;
            }
    // White takes node 0; black the last node 4912.
    std::vector<uint8_t> marked(3 * 4913, 0);
    marked[0] = 11;
    // Black has index 16 on each axis: 16 * 289 + 16 * 17 + 16 = 4912.
    marked[4912] = 22;
    EXPECT_EQ(Convert(1, marked, {255, 255, 255})[0], 11);
    EXPECT_EQ(Convert(1, marked, {0, 0, 0})[0], 22);
}

TEST(ColorConverter, EveryPlaneOfSixReadsItsOwnLattice) {
    // Distinct constant lattices, up to full ink: nodes hit exactly (components 0 and 255) give
    // each plane its own value; between nodes a constant lattice loses at most the truncation.
    const uint8_t values[6] = {10, 20, 30, 40, 50, 255};
    std::vector<uint8_t> table;
    for (uint8_t v : values) table.insert(table.end(), Color_Converter::kLatticeBytes, v);
    // Each component is 0 or 255, so the fractions are zero and no weight is truncated. Index p *
    // 3 + i is pixel i of plane p, as three pixels are converted.
    const auto exact = Convert(3, table, {255, 255, 255, 0, 255, 0, 0, 0, 0});
    const auto between = Convert(3, table, {200, 100, 30});
    for (int p = 0; p < 6; ++p) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(exact[p * 3 + i], values[p]) << "plane " << p << " pixel " << i;
        EXPECT_NEAR(between[p], values[p], 1) << "plane " << p;
    }
    // A short table converts nothing.
    std::vector<uint8_t> out(6, 0xAB);
    // The table is one byte short of six lattices, and the 0xAB fill must survive.
    const std::vector<uint8_t> pixel{1, 2, 3};
    Color_Converter(3, std::span<const uint8_t>(table).first(table.size() - 1), 1)
        .Convert(pixel.data(), out.data(), 1);
    EXPECT_EQ(out, std::vector<uint8_t>(6, 0xAB));
}

TEST(ColorConverter, GreyPixelsUseOnlyTheDiagonalNodes) {
    // Grey 128 lies at index 7 on every axis: only nodes (7,7,7) and (8,8,8) may contribute.
    std::vector<uint8_t> table(3 * 4913, 255);
    const int n777 = 7 * 289 + 7 * 17 + 7, n888 = 8 * 289 + 8 * 17 + 8;
    // Other nodes hold 255, so a contribution from any node off the diagonal would lift the result
    // above 0.
    table[n777] = 0;
    table[n888] = 0;
    EXPECT_EQ(Convert(1, table, {128, 128, 128})[0], 0);
    table[n888] = 200;
    // f = 127 * 2^20 / 255 -> fraction 0.96875 towards node 8.
    const uint32_t x = ((127u << 20) / 255) & 0xFFFF;
    EXPECT_EQ(Convert(1, table, {128, 128, 128})[0], (200u * x) >> 16);
}

TEST(ColorConverter, CacheSlotsEvictEachOtherAndStayCorrect) {
    std::vector<uint8_t> table;
    for (int p = 0; p < 4; ++p) {
        const auto l = Affine_Lattice(p, 15, 0, 0);
        table.insert(table.end(), l.begin(), l.end());
    }
    // The two colours agree in the low four bits of each component (1 and 17, 2 and 18, 3 and 19),
    // so they compete for one cache slot. Alternating them makes a stale entry show up as the
    // other colour's value.
    const auto alone1 = Convert(2, table, {1, 2, 3});
    const auto alone2 = Convert(2, table, {17, 18, 19});
    const auto mixed = Convert(2, table, {1, 2, 3, 17, 18, 19, 1, 2, 3, 17, 18, 19});
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(mixed[p * 4 + 0], alone1[p]);
        EXPECT_EQ(mixed[p * 4 + 1], alone2[p]);
        EXPECT_EQ(mixed[p * 4 + 2], alone1[p]);
        EXPECT_EQ(mixed[p * 4 + 3], alone2[p]);
    }
}

// The interpolation as written, one plane and one lattice at a time, against which the packed
// and specialised converter must give the same bytes.
uint8_t Reference_Interpolate(const uint8_t* lattice, uint8_t c0, uint8_t c1, uint8_t c2) {
    const uint8_t comp[3] = {c0, c1, c2};
    uint32_t index[3], x[3];
    for (int k = 0; k < 3; ++k) {
        // Maps a component to a lattice position with 16 fraction bits: 255 gives 0 and 0 gives
        // exactly 16.0. The shifted value stays below 2^28 and fits 32 bits.
        const uint32_t f = (uint32_t(255 - comp[k]) << 20) / 255;
        index[k] = f >> 16;
        x[k] = f & 0xFFFF;
    }
    // The product needs 64 bits, because two full weights of 65536 multiply to 2^32. Each call
    // truncates, so the order in which the weights are multiplied is part of the expected result.
    auto mul = [](uint32_t a, uint32_t b) { return uint32_t((uint64_t(a) * b) >> 16); };
    auto at = [&](int i, int j, int k) {
        // At index 16 there is no next node. The clamp keeps the read inside the lattice, and the
        // fraction there is 0, so the clamped node has no weight.
        return uint32_t{lattice[std::min(index[0] + i, 16u) * 289 + std::min(index[1] + j, 16u) * 17 +
                                std::min(index[2] + k, 16u)]};
    };
    uint64_t sum = 0;
    if (c0 == c1 && c1 == c2) {
        // Greys blend two diagonal nodes with untruncated weights, so they can differ from the
        // eight-node sum and need this branch.
        sum = uint64_t{at(0, 0, 0)} * (65536 - x[2]) + uint64_t{at(1, 1, 1)} * x[2];
    } else {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 2; ++k) {
                    const uint32_t wi = i ? x[0] : 65536 - x[0], wj = j ? x[1] : 65536 - x[1];
                    const uint32_t wk = k ? x[2] : 65536 - x[2];
                    sum += uint64_t{at(i, j, k)} * mul(mul(wi, wj), wk);
                }
    }
    return static_cast<uint8_t>(sum >> 16);
}

TEST(ColorConverter, MatchesTheInterpolationAsWrittenForEveryPlaneCount) {
    // Random lattices, every component value against a spread of the others, all greys, a
    // long noisy row that keeps evicting cache slots and flat runs of one colour.
    uint32_t seed = 12345;
    // A fixed seed makes each run use the same pixels and tables, so a failure can be repeated.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
    std::vector<uint8_t> pixels;
    for (int v = 0; v < 256; ++v)
        for (int o : {0, 1, 15, 16, 17, 127, 128, 239, 254, 255}) {
            // Four pixels per pair: the running value in each of the three positions, then as a
            // grey.
            const uint8_t a = uint8_t(v), b = uint8_t(o), c = uint8_t(255 - o);
            pixels.insert(pixels.end(), {a, b, c, b, a, b, c, b, a, a, a, a});
        }
    for (int i = 0; i < 60000; ++i) pixels.push_back(next());
    // Flat runs, broken by colours sharing the run's slot and by its own colour coming back.
    for (int run = 0; run < 200; ++run) {
        const uint8_t r = next(), g = next(), b = next();
        // Flipping only upper bits keeps the low four bits of each component, so this colour
        // evicts the run's cache entry before the run's own colour returns.
        const uint8_t same_slot[3] = {uint8_t(r ^ 0x10), g, uint8_t(b ^ 0xF0)};
        for (int k = 0; k < 1 + run % 7; ++k) pixels.insert(pixels.end(), {r, g, b});
        pixels.insert(pixels.end(), same_slot, same_slot + 3);
        for (int k = 0; k < 1 + run % 3; ++k) pixels.insert(pixels.end(), {r, g, b});
    }
    const uint32_t count = static_cast<uint32_t>(pixels.size() / 3);
    // Each build the processor runs, the row converted in pieces of every length around the
    // block of pixels converted together; the planes lie further apart than the row is long, and
    // the bytes between them must stay untouched.
    using Build = Color_Converter::Build;
    const uint32_t pieces[] = {1, 15, 16, 17, 31, 32, 33, 100, 4096};
    // Leaves a gap of 19 bytes after each plane, where a write beyond the row would overwrite the
    // fill value.
    const uint32_t planeLength = count + 19;
    constexpr uint8_t kUntouched = 0xA5;
    for (uint32_t mode : {1u, 2u, 3u}) {
        const size_t planes = Color_Converter::Table_Bytes(mode) / Color_Converter::kLatticeBytes;
        std::vector<uint8_t> table(Color_Converter::Table_Bytes(mode));
        for (auto& v : table) v = next();
        std::vector<uint8_t> expected(planes * count);
        for (uint32_t i = 0; i < count; ++i)
            for (size_t p = 0; p < planes; ++p)
                expected[p * count + i] =
                    Reference_Interpolate(&table[p * Color_Converter::kLatticeBytes], pixels[3 * i],
                                          pixels[3 * i + 1], pixels[3 * i + 2]);
        for (Build build : {Build::Fastest, Build::Baseline, Build::Vex}) {
            // A build this processor cannot run is skipped, not failed.
            if (!Color_Converter::Build_Runs(build)) continue;
            SCOPED_TRACE(std::string("mode ") + std::to_string(mode) + ", " +
                         Color_Converter::Build_Name(build) + " build");
            std::vector<uint8_t> out(planes * planeLength, kUntouched);
            // One converter takes all the pieces of a build, so anything it caches carries over
            // from call to call. The piece lengths repeat in turn, and the last piece is cut to
            // what remains.
            Color_Converter converter(mode, table, planeLength, build);
            for (uint32_t at = 0, k = 0; at < count; ++k) {
                const uint32_t n = std::min(pieces[k % std::size(pieces)], count - at);
                converter.Convert(&pixels[3 * at], &out[at], n);
                at += n;
            }
            for (uint32_t i = 0; i < count; ++i)
                for (size_t p = 0; p < planes; ++p)
                    ASSERT_EQ(out[p * planeLength + i], expected[p * count + i])
                        << "plane " << p << " pixel " << i << ": " << int(pixels[3 * i]) << ","
                        << int(pixels[3 * i + 1]) << "," << int(pixels[3 * i + 2]);
            for (size_t p = 0; p < planes; ++p)
                for (uint32_t i = count; i < planeLength; ++i)
                    ASSERT_EQ(out[p * planeLength + i], kUntouched) << "plane " << p << " byte " << i;
        }
    }
}

TEST(ColorSelector, KeysAndTableChoice) {
    EXPECT_EQ(Color_Format_Index(0, 0), 1);
    EXPECT_EQ(Color_Format_Index(1, 1), 0);
    EXPECT_EQ(Color_Format_Index(2, 0), 0);
    // For format 2 the index follows the table number: 0 for table 0 and 1 for table 1.
    EXPECT_EQ(Color_Format_Index(2, 1), 1);
    EXPECT_EQ(Quality_Class(Normal, Plain_paper, CMY, GRAPHIC), 0);
    EXPECT_EQ(Quality_Class(Normal, Plain_paper, CMY, PHOTO), 1);
    EXPECT_EQ(Quality_Class(Normal, Plain_paper, CMYKcm, GRAPHIC), 1);
    EXPECT_EQ(Quality_Class(Best, Glossy_paper, CMY, PHOTO), 3);
    EXPECT_EQ(Quality_Class(Even_Better, Plain_paper, CMY, PHOTO), -1);

    // Table 1 lattices are one higher at every node: white reads 1 there, 0 from table 0.
    const auto block = test::Standard_Test_Block();
    Raster_Setup s;
    s.inkset = CMY;
    s.inputWidth = s.outputWidth = 16;
    s.paddedWidth = 16;
    s.right = 1000;
    s.inputResolution = s.outputResolution = 300;
    s.algorithm = Bayer_Matrix_Algorithm;
    for (auto [type, expected] : {std::pair{PHOTO, 0}, std::pair{GRAPHIC, 1}}) {
        Raster raster(s);
        Color_Selector selector(&raster, CMY, 1);
        // PHOTO must choose table 0 and GRAPHIC table 1. White then has tone 0 or 1, so only
        // GRAPHIC sets the top bit of the line's first byte, which is pixel 0.
        ASSERT_EQ(selector.Select(1, Plain_paper, block, Draft, type), 0u);
        const uint8_t white[3] = {255, 255, 255};
        selector.Convert_Row(white, 0, 1);
        raster.Render_Line(0);  // Bayer cell 0 at (0, 0): any tone above 0 prints
        EXPECT_EQ((raster.Line()[0] & 0x80) != 0, expected == 1);
    }
    // Select reports failure as 1 and no row is converted, so a null raster is enough here.
    Color_Selector unknown(nullptr, Unknown, 4);
    EXPECT_EQ(unknown.Select(1, Plain_paper, block, Draft, PHOTO), 1u);
    auto four = block;
    // The word at byte 4 is the dimension count; with four dimensions the selector's five-part key
    // finds no table.
    Put_Word(four, 4, 4);
    Color_Selector selector(nullptr, CMY, 4);
    EXPECT_EQ(selector.Select(1, Plain_paper, four, Draft, PHOTO), 1u);
}

std::vector<uint8_t> Read_File(const std::filesystem::path& path) {
    // A file that cannot be opened yields an empty vector, which the caller has to check.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(GeneratedColorTables, EveryKeyOfTheCoreSelectsAFittingTable) {
    for (const char* name : {"clr1.ctb", "clr2.ctb", "clr3.ctb"}) {
        SCOPED_TRACE(name);
        const auto bytes = Read_File(test::BuildDir() / "share/brisquel" / name);
        ASSERT_FALSE(bytes.empty());
        auto block = Color_Table_Block::Parse(bytes);
        ASSERT_TRUE(block);
        for (uint32_t ink = 0; ink < 4; ++ink)
            for (uint32_t media = 0; media < 6; ++media)
                for (uint32_t format = 0; format < 3; ++format)
                    for (uint32_t quality = 0; quality < 4; ++quality)
                        for (int table = 0; table < 2; ++table) {
                            // The key order is ink, media, format index, quality, table. The loops
                            // cover 4 * 6 * 3 * 4 * 2 = 576 combinations for each file.
                            const std::array<int64_t, 5> key{ink, media, Color_Format_Index(format, table),
                                                             quality, table};
                            auto t = block->Lookup(key, Color_Converter::Table_Bytes(ink));
                            ASSERT_TRUE(t);
                            if (ink == 0) {
                                // The black table is read at 255 - v, so entry 0 belongs to white
                                // and entry 255 to black.
                                EXPECT_EQ((*t)[0], 0);  // white: no ink
                                EXPECT_EQ((*t)[255], 255);
                                continue;
                            }
                            // White prints nothing; pure cyan (red 0) prints full cyan only.
                            const size_t planes = Color_Converter::Table_Bytes(ink) / 4913;
                            for (size_t p = 0; p < planes; ++p) EXPECT_EQ((*t)[p * 4913], 0);
                            // Red 0 gives index 16 on the first axis; green and blue at 255 give
                            // index 0 on theirs. That is node 16 * 289 = 4624, looked up in each
                            // of the first three planes.
                            const size_t cyanNode = 16 * 289;
                            EXPECT_GE((*t)[cyanNode], 250);
                            EXPECT_EQ((*t)[4913 + cyanNode], 0);
                            EXPECT_EQ((*t)[2 * 4913 + cyanNode], 0);
                        }
    }
}

}  // namespace
}  // namespace brisquel::core

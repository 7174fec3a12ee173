// A picture through qovas-print (imaging core and the real command formatter) into a command
// stream, decoded back into ink planes by the printer simulator: the dots of every plane
// must match what the picture's colours ask for.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "driver/core/Color_Converter.h"
#include "driver/core/Color_Selector.h"
#include "driver/core/Color_Table_Block.h"
#include "sim/printer/decoder/PrintSimulator.h"
#include "tests/support/TempRoot.h"
#include "tools/qovas-print/Export_Driver.h"
#include "tools/qovas-print/Png_Image.h"

extern char** environ;

namespace brisquel::core {
namespace {

std::vector<uint8_t> Read_File(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int Run_Tool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Patch {
    uint8_t r, g, b;
};

TEST(EndToEnd, DecodedPlanesMatchThePictureDensity) {
    test::TempRoot root;
    const std::filesystem::path tables = test::BuildDir() / "share/brisquel/clr1.ctb";
    const Patch patches[3] = {{0, 200, 255}, {255, 100, 255}, {60, 60, 60}};
    constexpr uint32_t kPatchWidth = 96, kHeight = 96;
    Rgb_Picture picture;
    picture.width = 3 * kPatchWidth;
    picture.height = kHeight;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const Patch& p = patches[x / kPatchWidth];
            picture.rgb.insert(picture.rgb.end(), {p.r, p.g, p.b});
        }
    std::string error;
    ASSERT_TRUE(Write_Png((root / "in.png").string(), picture, &error)) << error;
    const auto out = root / "out.prn";
    // Another user's link at the name a careless writer would use beside the output.
    std::ofstream(root / "victim") << "keep";
    std::filesystem::create_symlink(root / "victim", root / "out.prn.tmp");
    ASSERT_EQ(
        Run_Tool({(test::BuildDir() / "bin/qovas-print").string(), (root / "in.png").string(), out.string(),
                  "--quality", "3", "--inks", "cmyk", "--media", "1", "--tables", tables.string()}),
        0);

    EXPECT_EQ(Read_File(root / "victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

    // Expected dots: Presentation on plain paper halftones 600-dpi tones into 1200 x 1200
    // dots (four per input pixel) in diffusion set 5: colour tone x 8, black tone x 4, against
    // a dot of 4080.
    const auto tableBytes = Read_File(tables);
    const auto block = Color_Table_Block::Parse(tableBytes);
    ASSERT_TRUE(block);
    const auto table = block->Lookup({CMYK, Plain_paper, Color_Format_Index(1, 0), 2, 0}, 4 * 4913);
    ASSERT_TRUE(table);
    Color_Converter converter(CMYK, *table, 1);
    double expected[4] = {};
    for (const Patch& p : patches) {
        const uint8_t pixel[3] = {p.r, p.g, p.b};
        uint8_t tones[4];
        converter.Convert(pixel, tones, 1);
        for (int k = 0; k < 4; ++k)
            expected[k] += 4.0 * kPatchWidth * kHeight * (tones[k] * (k < 3 ? 8.0 : 4.0)) / 4080.0;
    }

    sim::printer::PrintParams params;
    params.modeCode = 2;
    sim::printer::PrintSimulator printer(params);
    ASSERT_TRUE(printer.Run(Read_File(out), &error)) << error;
    ASSERT_EQ(printer.Pages().size(), 1u);
    EXPECT_TRUE(printer.JobEnded());
    double decoded[4] = {};
    for (const auto& [key, times] : printer.Pages()[0].dots) {
        const int plane = std::get<0>(key);
        if (plane < 4) decoded[plane] += times;
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_GT(expected[k], 1000.0) << "plane " << k;
        EXPECT_NEAR(decoded[k], expected[k], 0.03 * expected[k]) << "plane " << k;
    }
}

// The print tool writes its stream to the file as the exports make it: the file is the very
// stream they give in memory, on glossy media at Best with six inks and on plain at Normal.
TEST(EndToEnd, ThePrintToolsFileIsTheStreamTheExportsMake) {
    test::TempRoot root;
    Rgb_Picture picture;
    picture.width = 480;
    picture.height = 160;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
            picture.rgb.insert(picture.rgb.end(), {static_cast<uint8_t>(x / 2), static_cast<uint8_t>(y),
                                                   static_cast<uint8_t>((x + y) / 3)});
    std::string error;
    ASSERT_TRUE(Write_Png((root / "in.png").string(), picture, &error)) << error;
    const std::string tables = (test::BuildDir() / "share/brisquel/clr1.ctb").string();
    const struct {
        const char *quality, *inks, *media;
        Print_Settings settings;
    } cases[] = {{"4", "cmykcm", "3", {4, 3, 3, tables}}, {"2", "cmyk", "1", {2, 2, 1, tables}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", media " << c.media);
        const auto out = root / "out.prn";
        ASSERT_EQ(Run_Tool({(test::BuildDir() / "bin/qovas-print").string(), (root / "in.png").string(),
                            out.string(), "--quality", c.quality, "--inks", c.inks, "--media", c.media,
                            "--tables", tables}),
                  0);
        char* bytes = nullptr;
        std::size_t size = 0;
        std::FILE* memory = ::open_memstream(&bytes, &size);
        ASSERT_NE(memory, nullptr);
        const bool printed = Print_Picture(picture, c.settings, memory, nullptr, &error);
        std::fclose(memory);
        const std::vector<uint8_t> stream(bytes, bytes + size);
        std::free(bytes);
        ASSERT_TRUE(printed) << error;
        EXPECT_GT(stream.size(), 1000u);
        EXPECT_TRUE(Read_File(out) == stream);
    }
}

TEST(EndToEnd, ThePrintToolRefusesBadInput) {
    test::TempRoot root;
    const std::string tool = (test::BuildDir() / "bin/qovas-print").string();
    std::ofstream(root / "bad.png") << "not a picture";
    EXPECT_EQ(Run_Tool({tool, (root / "bad.png").string(), (root / "out.prn").string()}), 1);
    EXPECT_FALSE(std::filesystem::exists(root / "out.prn"));
    EXPECT_EQ(Run_Tool({tool, (root / "bad.png").string()}), 2);
    EXPECT_EQ(Run_Tool({tool, "a.png", "b.prn", "--quality", "9"}), 2);
}

}  // namespace
}  // namespace brisquel::core

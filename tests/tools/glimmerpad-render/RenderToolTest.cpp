// glimmerpad-render writes a picture of the label that says its own resolution, in the formats
// its usage names and no other; and the render benchmark ends cleanly.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/process/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel {
namespace {

// The tool's result; its output lines (shown, and kept in `output` when given).
process::Result RunWithOutput(const std::filesystem::path& program, std::vector<std::string> arguments,
                              std::string* output = nullptr) {
    process::ChildProcess child;
    process::StartInfo info;
    info.program = program;
    info.arguments = std::move(arguments);
    if (!child.Start(info)) return {};
    return child.Wait([&](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
        if (output != nullptr) output->append(line).append("\n");
    });
}

bool RunTool(const std::filesystem::path& program, std::vector<std::string> arguments) {
    return RunWithOutput(program, std::move(arguments)).Succeeded();
}

TEST(RenderToolTest, PictureCarriesItsResolution) {
    test::TempRoot root;
    const auto bin = test::BuildDir() / "bin";
    const auto label = root / "label.qlb";
    ASSERT_TRUE(RunTool(bin / "mkdemolabel", {label.string()}));
    const struct {
        int dpi;
        const char* extension;
    } cases[] = {{150, ".png"}, {600, ".png"}, {150, ".bmp"}, {150, ".jpg"}, {150, ".tif"}};
    for (const auto& [dpi, extension] : cases) {
        SCOPED_TRACE(extension);
        const auto picture = root / ("label" + std::to_string(dpi) + extension);
        ASSERT_TRUE(RunTool(bin / "glimmerpad-render",
                            {"--dpi", std::to_string(dpi), label.string(), picture.string()}));
        const QImage image(QString::fromStdString(picture.string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, dpi, 0.5);
        EXPECT_NEAR(image.dotsPerMeterY() * 0.0254, dpi, 0.5);
        // The 4.72-inch disc template at that resolution.
        EXPECT_NEAR(image.width(), 4.72 * dpi, 2);
    }
}

// The demo label's serial number moves on with --advance: one print on is another picture,
// the same number of prints on is the same picture, and the label file stays as it was.
TEST(RenderToolTest, AdvanceRendersTheLabelAsALaterPrint) {
    test::TempRoot root;
    const auto bin = test::BuildDir() / "bin";
    const auto label = root / "label.qlb";
    ASSERT_TRUE(RunTool(bin / "mkdemolabel", {label.string()}));
    const auto before = std::filesystem::last_write_time(label);
    std::vector<QImage> pictures;
    for (const char* advance : {"0", "1", "1"}) {
        const auto picture = root / (std::string("advance") + std::to_string(pictures.size()) + ".png");
        ASSERT_TRUE(RunTool(bin / "glimmerpad-render",
                            {"--dpi", "150", "--advance", advance, label.string(), picture.string()}));
        pictures.emplace_back(QString::fromStdString(picture.string()));
        ASSERT_FALSE(pictures.back().isNull());
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_EQ(pictures[1], pictures[2]);
    EXPECT_EQ(std::filesystem::last_write_time(label), before);
    EXPECT_FALSE(
        RunTool(bin / "glimmerpad-render", {"--advance", "-1", label.string(), (root / "x.png").string()}));
}

// Usage names the formats; any other is refused before the label is rendered, as a wrong use,
// and no file is made.
TEST(RenderToolTest, NamesTheFormatsItWritesAndRefusesOthers) {
    test::TempRoot root;
    const auto tool = test::BuildDir() / "bin/glimmerpad-render";
    std::string help;
    ASSERT_TRUE(RunWithOutput(tool, {"--help"}, &help).Succeeded());
    for (const char* extension : {".png", ".bmp", ".jpg", ".tif"})
        EXPECT_NE(help.find(extension), std::string::npos);
    for (const char* name : {"label.gif", "label.webp", "label"}) {
        SCOPED_TRACE(name);
        const auto picture = root / name;
        std::string said;
        const process::Result result =
            RunWithOutput(tool, {(root / "no.qlb").string(), picture.string()}, &said);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(said.find("not a picture format it writes (PNG, BMP, JPEG or TIFF)"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(picture));
    }
}

TEST(RenderToolTest, RenderBenchmarkEndsCleanly) {
    const auto bench = test::BuildDir() / "bin/bench_render";
    if (!std::filesystem::exists(bench)) GTEST_SKIP() << "the benchmarks are not built";
    EXPECT_TRUE(
        RunTool(bench, {"--benchmark_filter=BM_BlurSetting255PerMegapixel", "--benchmark_min_time=0.01"}));
}

}  // namespace
}  // namespace brisquel

// glimmerpad-render writes a picture of the label that says its own resolution; and the
// render benchmark ends cleanly.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/process/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel {
namespace {

bool RunTool(const std::filesystem::path& program, std::vector<std::string> arguments) {
    process::ChildProcess child;
    process::StartInfo info;
    info.program = program;
    info.arguments = std::move(arguments);
    if (!child.Start(info)) return false;
    return child
        .Wait([](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); })
        .Succeeded();
}

TEST(RenderToolTest, PictureCarriesItsResolution) {
    test::TempRoot root;
    const auto bin = test::BuildDir() / "bin";
    const auto label = root / "label.qlb";
    ASSERT_TRUE(RunTool(bin / "mkdemolabel", {label.string()}));
    for (const int dpi : {150, 600}) {
        const auto picture = root / ("label" + std::to_string(dpi) + ".png");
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

TEST(RenderToolTest, RenderBenchmarkEndsCleanly) {
    const auto bench = test::BuildDir() / "bin/bench_render";
    if (!std::filesystem::exists(bench)) GTEST_SKIP() << "the benchmarks are not built";
    EXPECT_TRUE(
        RunTool(bench, {"--benchmark_filter=BM_BlurSetting255PerMegapixel", "--benchmark_min_time=0.01"}));
}

}  // namespace
}  // namespace brisquel

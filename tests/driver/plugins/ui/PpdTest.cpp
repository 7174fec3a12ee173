// The printer's PPD as the scheduler uses it: it passes cupstestppd, and a PDF job rasterised
// with it carries each option in the raster header where the filter reads it.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "driver/plugins/common/RasterSettings.h"
#include "tests/support/OnePagePdf.h"
#include "tests/support/TempRoot.h"

// Checks the built PPD from two sides: its text, through cupstestppd, and its effect, through
// cupsfilter. RunProgram() runs either tool with its output sent to files under a temporary root,
// and Read() brings those files back for failure messages. For the effect, one small PDF is
// converted to CUPS raster once per table row with that row's options. The first page header then
// goes to the row's check, both raw and decoded by ReadRasterSettings().
extern char** environ;

namespace brisquel::driver {
namespace {

const std::filesystem::path kPpd = test::BuildDir() / "share/ppd/brisquel/qovas.ppd";

// Runs a program with its standard output into `output` (standard error into `log`); the
// exit status.
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& output,
               const std::filesystem::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC matters because a caller may reuse its paths: the option test writes every row to
    // the same page.ras, and a shorter result must not keep the tail of the one before.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    // posix_spawn takes non-const pointers but leaves the strings unchanged, so the cast only
    // satisfies the signature. The strings still belong to `argv`.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] has to be a full path. It returns an error
    // number directly, which is why any value but 0 counts as a failed start.
    const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty string, not an error, so this can be used freely in
// failure messages.
std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PpdTest, PassesTheSchedulersCheck) {
    ASSERT_TRUE(std::filesystem::exists(kPpd)) << kPpd;
    test::TempRoot root;
    // The filter is built and installed by its own component; the check here is the PPD's.
    const int status =
        RunProgram({"/usr/bin/cupstestppd", "-I", "filters", kPpd.string()}, root / "out", root / "err");
    // Both streams are shown on failure, since the tool's findings may be in either.
    EXPECT_EQ(status, 0) << Read(root / "out") << Read(root / "err");
    const std::string ppd = Read(kPpd);
    // The check above ignores filter problems, so the filter line is compared as text: source
    // type, cost 100 and program name must match exactly.
    EXPECT_NE(ppd.find("*cupsFilter: \"application/vnd.cups-raster 100 rastertoqovas\""), std::string::npos);
}

TEST(PpdTest, EachOptionReachesTheRasterHeader) {
    ASSERT_TRUE(std::filesystem::exists("/usr/sbin/cupsfilter")) << "install the Debian package cups";
    struct Case {
        std::vector<std::string> options;
        // Gets the same page twice: the header as CUPS wrote it, and the settings decoded from its
        // cupsInteger array. A row can so tell a wrong PPD value from a wrong decoding.
        std::function<void(const cups_page_header2_t&, const RasterSettings&)> check;
    };
    // The row without options pins the PPD's defaults. Each later row looks only at the fields its
    // own options should change.
    const std::vector<Case> cases = {
        {{},
         [](const cups_page_header2_t& h, const RasterSettings& s) {
             EXPECT_EQ(h.cupsInteger[RasterInteger::QualityShown], 1u);
             EXPECT_EQ(h.cupsInteger[RasterInteger::QualitySelection], 1u);
             EXPECT_EQ(h.cupsInteger[RasterInteger::QualityMode], 2u);
             EXPECT_EQ(h.cupsInteger[RasterInteger::MediaSourceCommand], 1u);
             EXPECT_EQ(s.paperMode, 0u);
             EXPECT_EQ(s.colourFormat, 0u);
             EXPECT_FALSE(s.scaledImage);
             EXPECT_FALSE(s.monochrome);
             EXPECT_EQ(h.cupsMediaType, 1u);
             EXPECT_EQ(h.MediaPosition, 7u);
             EXPECT_EQ(h.HWResolution[0], 600u);
             EXPECT_EQ(h.cupsBitsPerColor, 8u);
             EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_RGB);
             EXPECT_EQ(h.cupsColorOrder, CUPS_ORDER_CHUNKED);
         }},
        {{"QovasAutoQuality=0", "QovasQualityLevel=2", "QovasPrintQuality=3"},
         [](const cups_page_header2_t&, const RasterSettings& s) {
             EXPECT_EQ(s.devmode.dwQualityShown, 0u);
             EXPECT_EQ(s.devmode.dwQualitySelection, 2u);
             EXPECT_EQ(s.devmode.dwQualityMode, 3u);
         }},
        {{"InputSlot=Lower"},
         [](const cups_page_header2_t& h, const RasterSettings& s) {
             // The media position and the source command are separate numbers and must not be
             // mixed up: Lower gives 2 and 4, Manual gives 4 and 2, and the default row has 7 and
             // 1.
             EXPECT_EQ(h.MediaPosition, 2u);
             EXPECT_EQ(s.mediaSourceCommand, 4u);
         }},
        {{"InputSlot=Manual"},
         [](const cups_page_header2_t& h, const RasterSettings& s) {
             EXPECT_EQ(h.MediaPosition, 4u);
             EXPECT_EQ(s.mediaSourceCommand, 2u);
         }},
        {{"MediaType=IronOn"},
         [](const cups_page_header2_t& h, const RasterSettings&) { EXPECT_EQ(h.cupsMediaType, 258u); }},
        {{"MediaType=Card"},
         [](const cups_page_header2_t& h, const RasterSettings&) { EXPECT_EQ(h.cupsMediaType, 262u); }},
        {{"Resolution=300dpi"},
         [](const cups_page_header2_t& h, const RasterSettings&) {
             EXPECT_EQ(h.HWResolution[0], 300u);
             EXPECT_EQ(h.HWResolution[1], 300u);
         }},
        {{"PageSize=Disc120Joined"},
         [](const cups_page_header2_t&, const RasterSettings& s) { EXPECT_EQ(s.paperMode, 257u); }},
        {{"PageSize=Disc120Colour"},
         [](const cups_page_header2_t&, const RasterSettings& s) { EXPECT_EQ(s.paperMode, 258u); }},
        {{"QovasColorFormat=Graphics"},
         [](const cups_page_header2_t&, const RasterSettings& s) { EXPECT_EQ(s.colourFormat, 1u); }},
        {{"QovasBleed=True"},
         [](const cups_page_header2_t&, const RasterSettings& s) { EXPECT_TRUE(s.scaledImage); }},
        {{"QovasColorMode=Black"},
         [](const cups_page_header2_t&, const RasterSettings& s) { EXPECT_TRUE(s.monochrome); }},
    };
    test::TempRoot root;
    const auto pdf = root / "label.pdf";
    test::WriteOnePagePdf(pdf, "1 0 0 rg 50 50 200 200 re f");  // a red square
    for (const auto& c : cases) {
        std::string name;
        for (const auto& o : c.options) name += o + " ";
        SCOPED_TRACE(name);
        std::vector<std::string> argv = {"/usr/sbin/cupsfilter", "-p", kPpd.string(), "-m",
                                         "application/vnd.cups-raster"};
        // Every option needs an -o of its own, and the PDF's path goes last, after all of them.
        for (const auto& o : c.options) argv.insert(argv.end(), {"-o", o});
        argv.push_back(pdf.string());
        ASSERT_EQ(RunProgram(argv, root / "page.ras", root / "log"), 0) << Read(root / "log");
        const int fd = ::open((root / "page.ras").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
        cups_page_header2_t header{};
        // The null test comes first because the header can only be read from a stream that opened.
        // Only the first page's header is read; the pixels are not looked at.
        ASSERT_TRUE(raster && cupsRasterReadHeader2(raster, &header));
        // 120 mm at the page's resolution, 8-bit RGB rows.
        EXPECT_NEAR(header.cupsWidth, header.HWResolution[0] * 340.16 / 72, 2);
        // At 600 dpi the width is 600 * 340.16 / 72, about 2835 pixels, so a row has 8505 bytes;
        // at 300 dpi it is about 1417 pixels. This holds for every row of the table, so
        // QovasColorMode=Black must still give three bytes per pixel and only set the flag.
        EXPECT_EQ(header.cupsBytesPerLine, header.cupsWidth * 3);
        c.check(header, ReadRasterSettings(header.cupsInteger));
        // cupsRasterClose frees the stream but leaves the descriptor open, so that is closed
        // separately afterwards.
        cupsRasterClose(raster);
        ::close(fd);
    }
}

}  // namespace
}  // namespace brisquel::driver

// The program as `cmake --install` lays it out in a prefix of its own: it finds its data
// beside itself, prints with no display, and its desktop entry and label type are valid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <QImage>

#include "tests/designer/editor/app/GlimmerpadProcess.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

namespace fs = std::filesystem;

// Installs once for the whole suite into a temporary prefix that the tests then share. The state
// is static because gtest makes a new fixture object for each test.
class InstalledProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = std::make_unique<test::TempRoot>();
        // The run gets 300000 ms, five minutes, instead of the default one minute.
        const auto run = test::RunProgram(BRISQUEL_CMAKE_COMMAND,
                                          {"--install", test::BuildDir().string(), "--component",
                                           "glimmerpad", "--prefix", (prefix_->path() / "usr").string()},
                                          {}, 300000);
        // A failure is stored here and asserted by the tests, which print the log. Exit code -2,
        // cmake not started, counts as not installed too.
        installed_ = run.exitCode == 0;
        installLog_ = run.out + run.err;
    }
    // Lets go of the prefix after the last test instead of leaving it to static destruction at
    // program exit.
    static void TearDownTestSuite() { prefix_.reset(); }

    fs::path Usr() const { return prefix_->path() / "usr"; }

    static inline std::unique_ptr<test::TempRoot> prefix_;
    static inline bool installed_ = false;
    static inline std::string installLog_;
};

TEST_F(InstalledProgram, LaysOutProgramDataDesktopEntryAndLabelType) {
    ASSERT_TRUE(installed_) << installLog_;
    EXPECT_TRUE(fs::exists(Usr() / "bin" / "glimmerpad"));
    EXPECT_TRUE(fs::exists(Usr() / "share" / "brisquel" / "Templates" / "Default.tmp"));
    EXPECT_TRUE(fs::is_directory(Usr() / "share" / "brisquel" / "fonts"));
    // Print to file: the driver's libraries, colour tables and page set-up.
    EXPECT_TRUE(fs::exists(Usr() / "lib" / "libqovasdic.so"));
    EXPECT_TRUE(fs::exists(Usr() / "share" / "brisquel" / "clr1.ctb"));
    EXPECT_TRUE(fs::exists(Usr() / "share" / "ppd" / "brisquel" / "qovas.ppd"));
    EXPECT_TRUE(fs::exists(Usr() / "share" / "icons" / "hicolor" / "scalable" / "apps" / "glimmerpad.svg"));
    std::ifstream mime(Usr() / "share" / "mime" / "packages" / "glimmerpad-label.xml");
    const std::string types((std::istreambuf_iterator<char>(mime)), {});
    // The file is searched as plain text, not parsed as XML. A file that could not be opened gives
    // an empty string, so both searches fail.
    EXPECT_NE(types.find("application/x-glimmerpad-label"), std::string::npos);
    EXPECT_NE(types.find("*.qlb"), std::string::npos);

    const fs::path desktop = Usr() / "share" / "applications" / "glimmerpad.desktop";
    ASSERT_TRUE(fs::exists(desktop));
    const auto validate = test::RunProgram("desktop-file-validate", {desktop.string()}, {});
    // Tells a missing validator (-2) from a desktop entry that the validator rejects.
    ASSERT_NE(validate.exitCode, -2) << "desktop-file-validate is missing: install desktop-file-utils";
    EXPECT_EQ(validate.exitCode, 0) << validate.out << validate.err;
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_EQ(validate.out + validate.err, "");
}

TEST_F(InstalledProgram, PrintsFromItsPrefixWithNoDisplay) {
    ASSERT_TRUE(installed_) << installLog_;
    test::PrivateCupsd cupsd;
    if (!cupsd.Running()) GTEST_SKIP() << cupsd.error();
    ASSERT_TRUE(cupsd.AddPrinter("Installed"));
    test::TempRoot root;  // the installed program's profile and data stay in here
    const fs::path picture = root / "art.png";
    QImage art(32, 32, QImage::Format_RGB32);
    art.fill(qRgb(200, 0, 0));
    ASSERT_TRUE(art.save(QString::fromStdString(picture.string())));
    const auto run = test::RunProgram(Usr() / "bin" / "glimmerpad",
                                      {"-PRINTER", "Installed", "-PRINT", picture.string()}, cupsd.Server());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // With start position 0, rfind matches at the front of the text and nowhere else: "JOBID=12"
    // gives 0, while "note JOBID=12" gives npos and fails.
    EXPECT_EQ(run.out.rfind("JOBID=", 0), 0u) << run.out;
}

}  // namespace
}  // namespace brisquel::designer

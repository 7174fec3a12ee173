/*
 * Checks the application object from construction through InitInstance and ExitInstance to its
 * destructor. A TempRoot comes first in each test, so the data folder, log and trace the app
 * writes lie below a temporary root and can be read back. The burning kit is reached through
 * hooks, which lets counters show how often it was started and shut down.
 */
#include "common/CMyRondelinectrlApp.h"

#include "common/Paths.h"
#include "tests/common/DigitPattern.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace brisquel {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The hooks capture this object's address, so it must stay in place and outlive the app that holds
// them. The start hook's return value tells the app whether the kit came up.
struct KitCalls {
    int starts = 0;
    int shutdowns = 0;
    BurnKitHooks Hooks(bool starts_ok) {
        return {[this, starts_ok] {
                    ++starts;
                    return starts_ok;
                },
                [this] { ++shutdowns; }};
    }
};

TEST(CMyRondelinectrlApp, MakesItsFoldersAndStaysSilentWithoutTheTraceFile) {
    test::TempRoot root;
    CMyRondelinectrlApp app;
    EXPECT_TRUE(app.InitInstance());
    const fs::path data = root / "data/Brisquel/RondelineCtrl";
    EXPECT_TRUE(fs::is_directory(data));
    // Joining with an empty name adds a trailing separator. Path comparison goes by elements, so
    // the folder without that separator would not compare equal.
    EXPECT_EQ(app.AppDataFolder(), data / "");
    EXPECT_FALSE(fs::exists(data / "debug.txt"));
    EXPECT_FALSE(app.Trace().IsOn());
    EXPECT_EQ(app.ModuleFolder(), paths::ProgramFolder() / "");
    app.WriteEventLog(-1, "started");
    EXPECT_TRUE(test::MatchDigits(Read(data / "log.txt"), "#:#:# #/#/#:started\n"));
}

TEST(CMyRondelinectrlApp, TracesFromInitToExitWhenTheFileExisted) {
    test::TempRoot root;
    const fs::path data = root / "data/Brisquel/RondelineCtrl";
    fs::create_directories(data);
    // The file must exist before InitInstance, since its presence turns tracing on. Its old text
    // is absent from the expected content, so a new run replaces it.
    std::ofstream(data / "debug.txt") << "old run\r\n";
    {
        CMyRondelinectrlApp app;
        app.InitInstance();
        app.DebugTrace("dllGetDLLVersion");
        EXPECT_EQ(app.ExitInstance(), 0);
        app.DebugTrace("after exit");
    }
    const std::string content = Read(data / "debug.txt");
    EXPECT_TRUE(test::MatchDigits(content,
                                  "#:#:CMyRondelinectrlApp::InitInstance\r\n#:#:dllGetDLLVersion\r\n"
                                  "#:#:CMyRondelinectrlApp::ExitInstance\r\n"))
        << content;
}

TEST(CMyRondelinectrlApp, StartsAndStopsTheBurningKitOnce) {
    test::TempRoot root;
    // The second InitInstance must not call the start hook again, even after a failed start. A kit
    // that never started gets no shutdown: true gives 1 start and 1 shutdown, false gives 1 and 0.
    for (bool startsOk : {true, false}) {
        KitCalls calls;
        {
            CMyRondelinectrlApp app(calls.Hooks(startsOk));
            app.InitInstance();
            app.InitInstance();
            EXPECT_EQ(app.BurnKitStarted(), startsOk);
            app.ExitInstance();
            EXPECT_FALSE(app.BurnKitStarted());
        }  // the destructor does not exit a second time
        EXPECT_EQ(calls.starts, 1);
        EXPECT_EQ(calls.shutdowns, startsOk ? 1 : 0);
    }
}

TEST(CMyRondelinectrlApp, VersionPartsKeepSixteenBits) {
    test::TempRoot root;
    // 65535 is the largest value sixteen bits hold.
    CMyRondelinectrlApp app({}, {"Rondelinectrl", "(c) test", 2, 0, 17, 65535});
    app.InitInstance();
    EXPECT_EQ(app.GetProductName(), "Rondelinectrl");
    EXPECT_EQ(app.GetCopyright(), "(c) test");
    EXPECT_EQ(app.GetVersionMajor(), 2u);
    EXPECT_EQ(app.GetVersionMinor(), 0u);
    EXPECT_EQ(app.GetVersionRelease(), 17u);
    EXPECT_EQ(app.GetVersionBuild(), 65535u);
}

TEST(VersionInfo, ComesFromTheBuild) {
    const VersionInfo v = VersionInfo::FromBuild("Rondelinectrl");
    EXPECT_EQ(v.productName, "Rondelinectrl");
    EXPECT_FALSE(v.copyright.empty());
    EXPECT_EQ(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) +
                  "." + std::to_string(v.build),
              EXPECTED_VERSION);
}

}  // namespace
}  // namespace brisquel

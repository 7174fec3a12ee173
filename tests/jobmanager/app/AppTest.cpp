/*
 * Takes CSpindlecastApp through start and exit and checks what it leaves behind: folders, the
 * trace file, branding, temporary projects, settings and the recent file list. Each test builds
 * its own app after laying out whatever that app must find at InitInstance. The files are looked
 * for under the fixture's temporary root, which exists before the test body starts and outlives
 * the apps made in it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "jobmanager/app/CSpindlecastApp.h"
#include "platform/settings/Key.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    // Binary mode keeps the "\r\n" line ends that the trace test searches for.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AppTest : public ::testing::Test {
protected:
    fs::path DataFolder() const { return root_.path() / "data" / "Brisquel" / "Trundlebay"; }
    test::TempRoot root_;
};

TEST_F(AppTest, MakesItsFoldersAndTracesOnlyWhenAsked) {
    fs::create_directories(root_.path() / "data" / "Brisquel");  // the maker folder may exist
    {
        CSpindlecastApp app;
        app.InitInstance();
        EXPECT_TRUE(fs::is_directory(DataFolder()));
        EXPECT_TRUE(fs::is_directory(root_.path() / "data" / "Brisquel" / "RondelineCtrl"));
        EXPECT_FALSE(app.Trace().IsOn());
    }
    EXPECT_FALSE(fs::exists(DataFolder() / "guidebug.txt"));

    // The file's presence before InitInstance is what turns tracing on. Its old contents must not
    // survive the start.
    std::ofstream(DataFolder() / "guidebug.txt") << "old contents\n";
    {
        CSpindlecastApp app;
        app.InitInstance();
        EXPECT_TRUE(app.Trace().IsOn());
    }
    const std::string trace = ReadAll(DataFolder() / "guidebug.txt");
    EXPECT_EQ(trace.find("old contents"), std::string::npos);
    const std::string firstLine = trace.substr(0, trace.find("\r\n"));
    EXPECT_TRUE(firstLine.ends_with(":CSpindlecastApp::InitInstance")) << firstLine;
    // The test never calls ExitInstance itself, so this line can only come from the app going out
    // of scope. The file is therefore read after the block.
    EXPECT_NE(trace.find("CSpindlecastApp::ExitInstance"), std::string::npos);
}

TEST_F(AppTest, BrandingHasDefaultsAndTheMachineHiveOverridesThem) {
    {
        CSpindlecastApp app;
        app.InitInstance();
        EXPECT_EQ(app.GetBranding().UnitModel, "Corbelwind 388K");
        EXPECT_EQ(app.GetBranding().UpdateChannel, "Trundlebay_Corbelwind");
        EXPECT_EQ(app.GetBranding().ManualFile, "manuals/corbelwind_manual.pdf");
        EXPECT_EQ(app.GetBranding().QuickStartFile, "manuals/corbelwind_quickstart.pdf");
        EXPECT_EQ(app.GetBranding().FaqAddress, "");
    }
    // The hive is written once the first app is gone, and the second app picks the values up in
    // its own InitInstance. Values left unset, such as VendorName, keep their defaults.
    settings::Key key(settings::Hive::Machine, kBrandingKey);
    ASSERT_TRUE(key.SetString("UnitModel", "Testwind 9"));
    ASSERT_TRUE(key.SetString("FaqAddress", "https://faq.example.org/"));
    CSpindlecastApp app;
    app.InitInstance();
    EXPECT_EQ(app.GetBranding().UnitModel, "Testwind 9");
    EXPECT_EQ(app.GetBranding().FaqAddress, "https://faq.example.org/");
    EXPECT_EQ(app.GetBranding().VendorName, "Brisquel ");
}

TEST_F(AppTest, RegisteredTemporaryProjectsAreGoneAfterExit) {
    CSpindlecastApp app;
    app.InitInstance();
    const auto registrar = app.TemporaryFileRegistrar();
    const fs::path a = DataFolder() / "tempA1.vka";
    const fs::path b = DataFolder() / "tempB2.vkm";
    // Same folder and extension as the first temporary project, but not registered: removal must
    // go by registration, not by file name.
    const fs::path kept = DataFolder() / "mine.vka";
    for (const auto& file : {a, b, kept}) std::ofstream(file) << "x";
    registrar(a);
    registrar(b);
    registrar(DataFolder() / "never-written.vka");  // a missing one is no error
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(AppTest, ProfileSettingsAndRecentFiles) {
    CSpindlecastApp app;
    app.InitInstance();
    EXPECT_EQ(app.Profile().ReadInt("EjectBadDiscs", 1), 1);
    app.Profile().WriteInt("Queue", 1);
    // Reading through a separate key shows that the write reached the user hive without waiting
    // for ExitInstance.
    EXPECT_EQ(
        settings::Key(settings::Hive::User, "Software\\Trundlebay\\Trundlebay\\Settings").GetDword("Queue"),
        1u);
    RecentFileList& recent = app.Recent();
    // The newest comes first, a repeat moves up instead of appearing twice, and four are kept.
    // After four adds the list is Four, Three, Two, One; Two again gives Two, Four, Three, One;
    // Five then pushes One out.
    for (const char* path :
         {"/a/One.vkq", "/a/Two.vkj", "/a/Three.vkq", "/a/Four.vkq", "/a/Two.vkj", "/a/Five.VKQ"})
        recent.Add(path);
    EXPECT_EQ(recent.Files(),
              (std::vector<std::string>{"/a/Five.VKQ", "/a/Two.vkj", "/a/Four.vkq", "/a/Three.vkq"}));
}

}  // namespace
}  // namespace brisquel::jobmanager

// The cartridge window as the driver's tool: found by the layout rule, open while the child
// runs, closed on request.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "devicectl/jobs/CartridgeWindow.h"
#include "tests/support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using rondelinectrl::CartridgeTool;
using rondelinectrl::DefaultCartridgeTool;

// Makes a shell script that can run as the tool. The stream is a temporary that closes at the end
// of its statement, so the text is complete before anything starts the file.
fs::path WriteTool(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(CartridgeTool, FoundBesideTheLibrary) {
    brisquel::test::TempRoot root;
    fs::create_directories(root / "lib");
    // Build tree: programs and libraries share bin/; no tool installed yet: the library's folder.
    EXPECT_EQ(DefaultCartridgeTool(root / "bin"), root / "bin/qovasui");
    // Has to be checked before the tool is written below, because from then on the bin folder
    // beside lib wins.
    EXPECT_EQ(DefaultCartridgeTool(root / "lib"), root / "lib/qovasui");
    WriteTool(root / "bin/qovasui", "exit 0");
    EXPECT_EQ(DefaultCartridgeTool(root / "lib"), root / "bin/qovasui");
    // With a trailing slash the path's parent is lib itself, so the rule must still find the
    // neighbouring bin.
    EXPECT_EQ(DefaultCartridgeTool(root / "lib/"), root / "bin/qovasui");
}

TEST(CartridgeTool, OpenUntilTheToolEndsOrIsClosed) {
    brisquel::test::TempRoot root;
    std::vector<std::string> log;
    {
        // The script prints its second argument, so the logged line shows both that the queue name
        // is passed there and that the tool's output reaches the log.
        auto tool = CartridgeTool::Open(WriteTool(root / "bin/quick", "echo shown \"$2\""), "Queue1",
                                        [&](std::string_view line) { log.emplace_back(line); });
        ASSERT_TRUE(tool);
        while (tool->IsOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Closing a tool that has already ended is allowed.
        tool->Close();
        EXPECT_EQ(log, std::vector<std::string>{"shown Queue1"});
    }
    {
        // exec puts the sleep in the shell's place, so ending the child leaves no sleep running
        // behind it.
        auto tool = CartridgeTool::Open(WriteTool(root / "bin/stays", "exec sleep 30"), "Queue1", {});
        ASSERT_TRUE(tool);
        EXPECT_TRUE(tool->IsOpen());
        const auto began = std::chrono::steady_clock::now();
        tool->Close();
        EXPECT_FALSE(tool->IsOpen());
        // Well under the 30 seconds of the sleep: Close ends the tool and doesn't wait for it.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    }
    log.clear();
    // A tool that can't be started gives no object and one log line that names its path.
    EXPECT_FALSE(CartridgeTool::Open(root / "bin/missing", "Queue1",
                                     [&](std::string_view line) { log.emplace_back(line); }));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("bin/missing"), std::string::npos);
}

}  // namespace

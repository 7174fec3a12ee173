// qovasui --popup: the dispatcher's result is the tool's exit status.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "driver/plugins/common/InkLowCheck.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "tests/support/TempRoot.h"

// Starts the built bin/qovasui once for each table row and compares its exit status with the
// number in that row. Qovasui() spawns the program, waits for it and reduces the wait status to
// one int. The ink-low mask has to be stored before the first spawn, because the tool runs as a
// separate process.
extern char** environ;

namespace brisquel::driver {
namespace {

int Qovasui(std::vector<std::string> arguments) {
    const std::string program = (test::BuildDir() / "bin/qovasui").string();
    arguments.insert(arguments.begin(), program);
    // These pointers point into `arguments`, so the vector must not change between this loop and
    // the spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit status keeps only 8 bits, so a tool that ends with -1 gives 255 here. The plain -1
    // is left for a failed spawn or a child ended by a signal, and no row expects it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PopupTool, ExitStatusIsTheDispatchersResult) {
    test::TempRoot root;
    // The ink-low dialog finds no warning left and closes at once.
    ASSERT_TRUE(PrinterSettings("disc1").WriteDword(kInkLowWarningMask, 0));
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"--popup", "6", "disc1"}, 1},
        {{"--popup", "0", "disc1"}, 0},  // no maintenance page to show the wizard
        {{"--popup", "10", "disc1"}, 0},
        {{"--popup", "2", "disc1"}, 255},  // -1
        {{"--popup", "4", "disc1"}, 255},
        {{"--popup", "19", "disc1"}, 255},
        {{"--popup", "-3", "disc1"}, 255},
        {{"--popup", "six", "disc1"}, 2},  // usage
        {{"--popup", "6"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        EXPECT_EQ(Qovasui(c.arguments), c.status);
    }
}

}  // namespace
}  // namespace brisquel::driver

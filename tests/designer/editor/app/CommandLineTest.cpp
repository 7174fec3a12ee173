/*
 * Checks how the program's arguments are split into a printer, a file to print and a file to open.
 * ParseCommandLine accepts any arguments, and the result then answers whether to print, which exit
 * code applies and whether a print request was left half given. UnknownOption looks at the same
 * arguments separately and names one that is not an option.
 */
#include "designer/editor/app/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "designer/editor/app/PrintMode.h"

namespace brisquel::designer {
namespace {

// Print mode needs -PRINTER with its value before -PRINT with its file. When -PRINT comes without
// a printer before it, the file is also set to be opened, and the exit code is 1. A lone -PRINTER
// has no value to take, so it ends up as the file to open and counts as half given.
TEST(CommandLine, OptionsKeepTheirOrderAndCase) {
    struct Case {
        std::vector<std::string> args;
        bool printMode;
        std::string printer, print, open;
        int interactiveExit;
        bool halfGiven = false;  // a wrong use: refused before any window
    } cases[] = {
        {{}, false, "", "", "", 0},
        {{"/labels/My Label.qlb"}, false, "", "", "/labels/My Label.qlb", 0},
        {{"-PRINTER", "Printer A", "-PRINT", "/x/a b.QLB"}, true, "Printer A", "/x/a b.QLB", "", 1},
        {{"-PRINT", "/x/a.qlb"}, false, "", "/x/a.qlb", "/x/a.qlb", 1},  // no printer: nothing printed
        {{"-PRINT", "/x/a.qlb", "-PRINTER", "P"}, false, "", "/x/a.qlb", "/x/a.qlb", 1},  // wrong order
        {{"-printer", "P", "-print", "/x/a.qlb"}, false, "", "", "-printer", 0},          // case counts
        {{"-PRINTER", "P"}, false, "P", "", "", 0, true},
        {{"-PRINTER", "P", "-PRINT"}, false, "P", "", "", 1, true},
        {{"-PRINTER"}, false, "", "", "-PRINTER", 0, true},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        // Several rows start with -PRINTER, so this name alone does not identify them; the last
        // check prints all arguments.
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(line.PrintMode(), c.printMode) << name;
        EXPECT_EQ(line.printer, c.printer) << name;
        EXPECT_EQ(line.print, c.print) << name;
        EXPECT_EQ(line.open, c.open) << name;
        EXPECT_EQ(line.InteractiveExitCode(), c.interactiveExit) << name;
        EXPECT_EQ(line.HalfGivenPrint(), c.halfGiven) << ::testing::PrintToString(c.args);
    }
}

// Only -PRINTER and -PRINT are options; their values and what follows "--" may look like one.
TEST(CommandLine, AnyOtherOptionIsUnknown) {
    // The first unknown option is the one returned: "-printer" and not "-print". A file name
    // before it does not end the search.
    const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
        {{}, std::nullopt},
        {{"/labels/a.qlb"}, std::nullopt},
        {{"-PRINTER", "-odd printer", "-PRINT", "-odd.qlb"}, std::nullopt},
        {{"--", "-odd.qlb"}, std::nullopt},
        {{"--help-me"}, "--help-me"},
        {{"-printer", "P", "-print", "/x/a.qlb"}, "-printer"},
        {{"a.qlb", "-q"}, "-q"},
    };
    for (const auto& [args, unknown] : cases)
        EXPECT_EQ(UnknownOption(args), unknown) << ::testing::PrintToString(args);
}

// Only the last extension counts, so x.qlb.png is no label, and a bare "qlb" has no extension.
TEST(CommandLine, LabelsAreKnownByTheirExtensionInAnyCase) {
    EXPECT_TRUE(IsLabelFile("/a/B.QLB"));
    EXPECT_TRUE(IsLabelFile("x.Qlb"));
    EXPECT_FALSE(IsLabelFile("x.qlb.png"));
    EXPECT_FALSE(IsLabelFile("qlb"));
}

}  // namespace
}  // namespace brisquel::designer

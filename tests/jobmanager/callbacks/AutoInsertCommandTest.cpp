/*
 * Pins down how an auto-insert command is split into program, folder and arguments, and how a
 * disc's values are put into the arguments. Filling works on one argument that is already split,
 * so quotes or spaces in a label stay inside it.
 */
#include "jobmanager/callbacks/AutoInsertCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel::jobmanager {
namespace {

TEST(SplitAutoInsertCommand, WordsAsTyped) {
    struct Case {
        std::string command, program, folder;
        std::vector<std::string> arguments;
    };
    // Quotes join text to the word they touch, so x"y z" gives xy z, and an empty pair gives an
    // empty argument. Within single quotes a backslash is kept. The folder ends with its slash.
    const std::vector<Case> cases = {
        {"/opt/tools/check __LABEL__ __SIZE__", "/opt/tools/check", "/opt/tools/", {"__LABEL__", "__SIZE__"}},
        {"  /opt/tools/check\t /data/list.txt  ", "/opt/tools/check", "/opt/tools/", {"/data/list.txt"}},
        {"\"/opt/my tools/check\" 'a b' x\"y z\" \"\"",
         "/opt/my tools/check",
         "/opt/my tools/",
         {"a b", "xy z", ""}},
        {"/check it's\\ ok'", "/check", "/", {"its\\ ok"}},
        {"/bin/echo \"say 'hi'\"", "/bin/echo", "/bin/", {"say 'hi'"}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto split = SplitAutoInsertCommand(c.command, &error);
        ASSERT_TRUE(split) << c.command << ": " << error;
        EXPECT_EQ(split->program, c.program) << c.command;
        EXPECT_EQ(split->folder, c.folder) << c.command;
        EXPECT_EQ(split->arguments, c.arguments) << c.command;
    }
}

TEST(SplitAutoInsertCommand, RefusesWhatCannotRun) {
    // Blank input, a program without a leading slash, an unclosed quote and an empty program name
    // are refused, each with an error text.
    for (const char* command : {"", "   ", "check __LABEL__", "C:\\Tools\\check.exe x", "/opt/check \"open",
                                "__DRIVE__/check", "\"\" x"}) {
        std::string error;
        EXPECT_FALSE(SplitAutoInsertCommand(command, &error)) << command;
        EXPECT_FALSE(error.empty()) << command;
    }
}

TEST(FillPlaceholders, OnePassInsideOneArgument) {
    DiscPlaceholders values;
    values.serial = 3735928559u;
    values.drive = "/dev/sr1";
    values.label = "x\" --evil __SIZE__";
    values.sizeBytes = 4700000000ull;
    values.id = "2026-12-14 19:00:00";
    values.artist = "__TITLE__";
    values.title = "Songs";
    values.trackCount = 12;
    struct Case {
        std::string argument, filled;
    };
    // Inserted text is not searched again: the artist __TITLE__ stays as it is. In ___LABEL___ the
    // match starts at the second underscore, leaving one on either side.
    const std::vector<Case> cases = {
        {"__LABEL__", "x\" --evil __SIZE__"},
        {"--size=__SIZE__", "--size=4700000000"},
        {"__SERIAL__:__DRIVE__:__ID__", "3735928559:/dev/sr1:2026-12-14 19:00:00"},
        {"__ARTIST__-__TITLE__ (__TRACKCOUNT__)", "__TITLE__-Songs (12)"},
        {"__TRACKNAME__", "__TRACKNAME__"},
        {"___LABEL___", "_x\" --evil __SIZE___"},
        {"__LABEL", "__LABEL"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FillPlaceholders(c.argument, values), c.filled) << c.argument;
    // Until a track name is set, its placeholder stays as typed.
    values.trackName = "/media/disc/track01.wav";
    EXPECT_EQ(FillPlaceholders("in=__TRACKNAME__", values), "in=/media/disc/track01.wav");
}

}  // namespace
}  // namespace brisquel::jobmanager

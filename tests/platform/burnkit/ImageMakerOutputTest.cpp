// The DVD-video image maker's words: a line that says a file was left out of the image fails
// it, and the output kept for the event log starts with such lines.
#include <gtest/gtest.h>

#include <string>

#include "platform/burnkit/ImageMakerOutput.h"

namespace brisquel::burnkit {
namespace {

TEST(ImageMakerOutput, ALineThatSaysAFileWasLeftOutIsKnown) {
    // The lines marked true share no single phrase: some say "ignoring", some "ignored", and the
    // locked directory's line says only that it was not opened. "Unable to" does not decide it
    // either, as the line about failing to make the image is marked false.
    const struct {
        const char* line;
        bool leftOut;
    } cases[] = {
        {"genisoimage: Permission denied. File /m/VIDEO_TS/VTS_01_1.VOB is not readable - ignoring", true},
        {"genisoimage: No such file or directory. Unable to stat file /m/VIDEO_TS/x - ignoring and "
         "continuing.",
         true},
        {"genisoimage: Unknown file type (fifo) /m/VIDEO_TS/VTS_01_2.VOB - ignoring and continuing.", true},
        {"genisoimage: Symlink /m/VIDEO_TS/link ignored - continuing.", true},
        {"genisoimage: Permission denied. Unable to open directory /m/VIDEO_TS/locked", true},
        {"genisoimage: Ignoring file /m/VIDEO_TS/odd", true},
        {"genisoimage: Directories too deep for '/m/VIDEO_TS/a/b/c/d/e/f/g/h' (9) max is 8; ignored - "
         "continuing.",
         true},
        {"Setting input-charset to 'UTF-8' from locale.", false},
        {"Total translation table size: 0", false},
        {"genisoimage: Unable to make a DVD-Video image.", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SaysAFileWasLeftOut(c.line), c.leftOut) << c.line;
}

TEST(ImageMakerOutput, TheLeftOutLinesComeFirstAndOutliveTheBound) {
    ImageMakerOutput output;
    // With nothing added yet, the text is a placeholder and not an empty string.
    EXPECT_EQ(output.Text(), "(no output)");
    output.Add("Setting input-charset to 'UTF-8' from locale.");
    EXPECT_FALSE(output.LeftAFileOut());
    // Each line has 53 characters, so 200 of them make 10600, well past the 5000 checked below.
    // The left-out lines are added only after that, when a record that kept just its earliest
    // lines would be full.
    for (int i = 0; i < 200; ++i) output.Add("chatter line " + std::string(40, 'c'));
    output.Add("File /m/VIDEO_TS/VTS_01_1.VOB is not readable - ignoring");
    output.Add("File /m/VIDEO_TS/VTS_01_2.VOB is not readable - ignoring");
    EXPECT_TRUE(output.LeftAFileOut());
    const std::string text = output.Text();
    // The first left-out line is moved to the front and the earliest ordinary line follows it
    // directly, so the second left-out line does not come next.
    EXPECT_TRUE(
        text.starts_with("File /m/VIDEO_TS/VTS_01_1.VOB is not readable - ignoring | "
                         "Setting input-charset"))
        << text;
    EXPECT_LT(text.size(), 5000u);
    // Dropped lines are admitted at the end of the text.
    EXPECT_TRUE(text.ends_with("more lines)")) << text;
}

}  // namespace
}  // namespace brisquel::burnkit

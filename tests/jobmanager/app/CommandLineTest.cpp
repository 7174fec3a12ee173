/*
 * Checks the start-up rules that work without an open dialog: the file taken from the command
 * line, the meaning and text of the device library's start-up result, and the choice of drive bars
 * and wizard pictures. The functions are called directly with fixed inputs, so control IDs, bitmap
 * numbers and message texts are pinned here and change together with the code.
 */
#include <gtest/gtest.h>

#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/app/CommandLine.h"
#include "jobmanager/app/Pictures.h"
#include "jobmanager/app/StartupResult.h"

namespace brisquel::jobmanager {
namespace {

TEST(CommandLineTest, ARelativeFileIsMadeAbsolute) {
    // The first entry is the program's name and is skipped. With nothing after it the result is
    // empty, not the working directory.
    const char* relative[] = {"trundlebay", "Jobs/q.vkq"};
    EXPECT_EQ(CommandLineText(relative, "/home/u"), "/home/u/Jobs/q.vkq");
    const char* absolute[] = {"trundlebay", "/srv/Q.VKQ"};
    EXPECT_EQ(CommandLineText(absolute, "/home/u"), "/srv/Q.VKQ");
    const char* none[] = {"trundlebay"};
    EXPECT_EQ(CommandLineText(none, "/home/u"), "");
}

TEST(StartupResultTest, EveryResultHasItsTextFollowedByTheAdvice) {
    struct Case {
        std::uint32_t result;
        const char* text;
    };
    // The high half of the result selects the text. The low half shows only in the firmware
    // failure, where 0xFFF80200 gives "Error 0x200"; the 3 in 0xFFFE0003 leaves no trace.
    // 0x80000000 has no text of its own, so the advice stands alone.
    for (const Case& c : {
             Case{0xFFFF0000u, "User canceled startup."},
             Case{0xFFFE0003u, "Fewer drives found than expected."},
             Case{0xFFFD0000u, "More drives found than expected."},
             Case{0xFFFC0000u, "CP210X bridge controller not found."},
             Case{0xFFFB0000u, "Pre-Release firmware version. Contact customer service."},
             Case{0xFFFA0000u, "Version mismatch."},
             Case{0xFFF90001u, "Firmware Update Canceled."},
             Case{0xFFF80200u, "Firmware Update Failed: Error 0x200"},
             Case{0xFFF70000u, "Optiarc DVD-RW drive not found."},
             Case{0xFFF60000u, "Out of memory."},
             Case{0xFFF50000u, "No printer drivers installed."},
             Case{0xFFF40000u, "Corbelwind 388K drivers not installed."},
             Case{0xFFF30000u, "The Corbelwind 388K did not answer."},
             Case{0x80000000u, ""},
         }) {
        const auto result = static_cast<std::int32_t>(c.result);
        EXPECT_EQ(ClassifyStartupResult(result), StartupOutcome::kFailed) << std::hex << c.result;
        EXPECT_EQ(StartupErrorMessage(result, "Corbelwind 388K"),
                  std::string(c.text) + std::string(kStartupAdvice));
    }
    // Only the low half separates this from 0xFFF90001 above: 0 means declined, 1 is a failure.
    // Zero and positive results are not errors.
    EXPECT_EQ(ClassifyStartupResult(static_cast<std::int32_t>(0xFFF90000u)), StartupOutcome::kDeclined);
    EXPECT_EQ(ClassifyStartupResult(0), StartupOutcome::kNoUnit);
    EXPECT_EQ(ClassifyStartupResult(7), StartupOutcome::kUnits);
    EXPECT_EQ(NoUnitQuestion("Corbelwind 388K"),
              "Unable to detect a Corbelwind 388K unit.\r\n\r\nWould you like to work OFFLINE?");
}

TEST(MainDialogRulesTest, DriveBarsAndWizardPictures) {
    // The second argument counts from zero: DriveBarOf(4, 2) is 1036, the third entry of
    // DriveBarsFor(4). Position 2 of 2 is out of range, a first argument of 1 gives 1034 even at
    // position 3, and 3 has no bar at position 0.
    EXPECT_EQ(DriveBarOf(2, 1), 1040);
    EXPECT_EQ(DriveBarOf(2, 2), std::nullopt);
    EXPECT_EQ(DriveBarOf(1, 3), 1034);
    EXPECT_EQ(DriveBarOf(4, 2), 1036);
    EXPECT_EQ(DriveBarOf(3, 0), std::nullopt);
    EXPECT_EQ(DriveBarsFor(4), (std::vector<int>{1035, 1037, 1036, 1038}));
    // Modes 1 and 2 share a picture. Modes outside the table, here 12 and -1, fall back to 183,
    // which mode 5 uses too.
    const std::pair<int, int> pictures[] = {{0, 172}, {1, 173}, {2, 173}, {3, 174}, {4, 178},  {5, 183},
                                            {6, 176}, {7, 175}, {8, 177}, {9, 179}, {12, 183}, {-1, 183}};
    for (const auto& [mode, bitmap] : pictures) EXPECT_EQ(WizardBitmapFor(mode), bitmap) << mode;
    EXPECT_EQ(CSpindlecastDlg::GetFileName("/srv/Labels/A b.QLB"), "A b.QLB");
}

// Each job type shows a picture of its own, drawn for the screen's pixel ratio.
TEST(MainDialogRulesTest, EveryJobTypeHasAPictureOfItsOwn) {
    std::vector<QImage> shown;
    for (int bitmap : {172, 173, 174, 175, 176, 177, 178, 179, 183}) {
        const QPixmap picture = WizardPicture(bitmap, 2.0);
        ASSERT_FALSE(picture.isNull()) << bitmap;
        EXPECT_EQ(picture.devicePixelRatio(), 2.0);
        const QImage image = picture.toImage();
        // Each image is compared by its pixels with those before it, so the nine pictures make 36
        // pairs. A new bitmap number belongs in the list above to be covered.
        for (const QImage& other : shown) EXPECT_NE(image, other) << bitmap;
        shown.push_back(image);
    }
    EXPECT_FALSE(GoButtonImage().isNull());
    EXPECT_NE(GoButtonImage(), StopButtonImage());
}

}  // namespace
}  // namespace brisquel::jobmanager

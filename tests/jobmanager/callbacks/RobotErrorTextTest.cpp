/*
 * Checks the message and the answer that GetRobotErrorText gives for an error code, a value and a
 * location. Expected texts are built from a table of place letters, which PickText, DropText and
 * MovingText turn into full messages, while the Text helper makes the call and returns both
 * results as a pair. The first test sweeps the error numbers over the three locations with a value
 * of 0; the second lists cases where value bits, the end of a run or kiosk mode change the
 * outcome. Texts are compared exactly, down to line breaks and final periods.
 */
#include "jobmanager/callbacks/RobotErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel::jobmanager {
namespace {

// These go into the location argument; 0 there means no location.
constexpr std::uint32_t kPick = 0x1000, kDrop = 0x2000, kMoving = 0x3000;
// kEmpty and kDouble are bits of the value argument, but kEndOfRun is a bit of the code and is
// combined with the error number.
constexpr std::uint32_t kEmpty = 0x800, kDouble = 0x4000, kEndOfRun = 0x8000000;
// Put into the output string before each call, so a text that was never written can be told from
// one written as empty.
const std::string kUntouched = "<untouched>";

// The place of each error number 0-41 for a pick, a drop and a disc dropped while moving:
// P printer tray, B burner tray, L left basket, R right basket, J eject ramp, O open tray,
// e an empty text, - none.
const char* const kPlaces[42] = {"---", "P--", "LPP", "LPP", "RPP", "RPP", "L-B", "R-B", "-BB", "LBB", "RBB",
                                 "LBB", "RBB", "BPP", "BLL", "BRR", "PLL", "PLL", "PRR", "PRR", "PJJ", "---",
                                 "---", "---", "eee", "---", "---", "L--", "-L-", "B--", "-B-", "P--", "-P-",
                                 "R--", "eRe", "-J-", "LOO", "ROO", "PLL", "PLL", "PRR", "PRR"};

// Builds the expected pick message. Only the basket texts take the extra burner line, and only for
// 36 (left) and 37 (right); for other numbers it is empty and the message closes up around it.
std::string PickText(char place, unsigned number) {
    const std::string burnerLine =
        (number == 36 || number == 37) ? "Check disc in burner tray if tray is open.\r\n" : "";
    switch (place) {
        case 'L':
            return "Error: Unable to pick disc.\r\nCheck left basket and discs are correctly "
                   "positioned.\r\n" +
                   burnerLine + "Press continue.";
        case 'R':
            return "Error: Unable to pick disc.\r\nCheck right basket and discs are correctly "
                   "positioned.\r\n" +
                   burnerLine + "Press continue.";
        case 'P':
            return "Error: Unable to pick disc.\r\nCheck printer tray is open and disc is correctly "
                   "positioned.\r\nPress "
                   "continue.";
        case 'B':
            return "Error: Unable to pick disc.\r\nCheck burner tray is open and disc is correctly "
                   "positioned.\r\nPress "
                   "continue.";
    }
    // Reached only by a letter that has no pick text, such as J or O. No pick entry in kPlaces
    // uses one, so a slip in the table shows up as a failed comparison.
    return "?";
}

// Builds the expected drop message. Unlike the pick texts, these end in "Press continue" without a
// period.
std::string DropText(char place, unsigned number) {
    switch (place) {
        case 'P':
            return "Error: Unable to drop disc.\r\nClear printer tray and manually place disc in tray if "
                   "disc was "
                   "dropped.\r\nPress continue";
        case 'B':
            return "Error: Unable to drop disc.\r\nClear burner tray and manually place disc in tray if disc "
                   "was "
                   "dropped.\r\nPress continue";
        case 'O':
            return "Error: Unable to drop disc.\r\nClear open tray and manually place disc in tray if disc "
                   "was "
                   "dropped.\r\nPress continue";
        case 'L':
            return "Error: Unable to drop disc.\r\nClear left basket and manually place disc in left basket "
                   "if disc "
                   "was dropped.\r\nPress continue";
        case 'R':
            // Number 34 clears the right basket but has the disc placed in the left one; the other
            // right basket drops name the right basket twice. This is why the number is passed in
            // along with the place.
            return std::string(
                       "Error: Unable to drop disc.\r\nClear right basket and manually place disc in ") +
                   (number == 34 ? "left" : "right") + " basket if disc was dropped.\r\nPress continue";
        case 'J':
            return "Error: Unable to drop disc.\r\nClear eject ramp.\r\nPress continue";
    }
    return "?";
}

// The last branch takes any letter not tested before it, so the caller must filter out '-' and 'e'
// first; from the table only J then gets there.
std::string MovingText(char place) {
    const char* where = place == 'P'   ? "in printer tray"
                        : place == 'B' ? "in burner tray"
                        : place == 'L' ? "in left basket"
                        : place == 'R' ? "in right basket"
                        : place == 'O' ? "in open tray"
                                       : "on eject ramp";
    return std::string("Error: Disc dropped while moving.\r\nManually place disc ") + where +
           ".\r\nPress continue";
}

std::pair<std::uint32_t, std::string> Text(std::uint32_t code, std::uint32_t value, std::uint32_t location,
                                           bool kiosk = false) {
    std::string text = kUntouched;
    // The string is passed by pointer and may be left alone, so the answer and the text have to be
    // checked separately.
    const std::uint32_t answer = GetRobotErrorText(code, value, location, kiosk, &text);
    return {answer, text};
}

TEST(GetRobotErrorText, EveryNumberAndPlaceWithoutBits) {
    std::vector<unsigned> numbers;
    for (unsigned n = 0; n <= 42; ++n) numbers.push_back(n);
    // 42 is the first number past the table and 255 a far one; both are expected to leave the text
    // untouched.
    numbers.push_back(255);
    for (unsigned number : numbers) {
        // The bound keeps 42 and 255 from reading past the end of kPlaces.
        const char* places = number <= 41 ? kPlaces[number] : "---";
        const std::uint32_t locations[3] = {kPick, kDrop, kMoving};
        for (int i = 0; i < 3; ++i) {
            const char place = places[i];
            // Only '-' and 'e' keep this value. For example, 34 has "eRe": the pick and the moving
            // case expect an empty text, while the drop expects the right basket message.
            std::string expected = place == '-' ? kUntouched : "";
            if (place != '-' && place != 'e') {
                expected = i == 0   ? PickText(place, number)
                           : i == 1 ? DropText(place, number)
                                    : MovingText(place);
            }
            // The continue and cancel bits above the number do not change it.
            const auto got = Text(0x3000000 | number, 0, locations[i]);
            // With no value bits set the answer is 0 for every number, whether or not a text is
            // written.
            EXPECT_EQ(got.first, 0u) << number << " at " << i;
            EXPECT_EQ(got.second, expected) << number << " at " << i;
        }
        // Without a location even numbers that have places, such as 2, and the empty text of 24
        // must leave the string untouched.
        EXPECT_EQ(Text(number, 0, 0), std::make_pair(0u, kUntouched)) << "no location, number " << number;
    }
}

TEST(GetRobotErrorText, EmptyPlaceDoublePickAndEndOfRun) {
    const std::string unitEmpty = "Unit is empty!  Insert media to continue.";
    const std::string printerDouble =
        "Error: Detected possible Double Pick.\r\nRemove any extra discs in printer tray.\r\nPress continue";
    // The first four fields are the arguments of Text in its order; the last two are the results
    // expected from it.
    struct Case {
        std::uint32_t code, value, location;
        bool kiosk;
        std::uint32_t answer;
        std::string text;
    };
    // Each row rests on the letter in kPlaces. Number 2 is "LPP", so its pick follows the basket
    // rule: kEmpty alone gives the unit empty text and answer 0, while adding kiosk or kEndOfRun
    // gives 0x10000 and writes nothing. Its drop is P, so kDouble there gives the double pick
    // text.
    const std::vector<Case> cases = {
        // Empty rule of the baskets: kiosk or the end of a run ends quietly.
        {2, kEmpty, kPick, false, 0, unitEmpty},
        {2, kEmpty, kPick, true, 0x10000, kUntouched},
        {2 | kEndOfRun, kEmpty, kPick, false, 0x10000, kUntouched},
        {2 | kEndOfRun, 0, kPick, true, 0, PickText('L', 2)},
        {36, kEmpty, kPick, false, 0, unitEmpty},
        {33, kEmpty, kPick, false, 0, unitEmpty},
        // Trays: only an empty place at the end of a run ends quietly; kiosk plays no part.
        {13 | kEndOfRun, kEmpty, kPick, false, 0x10000, kUntouched},
        {13, kEmpty, kPick, true, 0, PickText('B', 13)},
        {13 | kEndOfRun, 0, kPick, false, 0, PickText('B', 13)},
        {1 | kEndOfRun, kEmpty, kPick, false, 0x10000, kUntouched},
        {1, kEmpty, kPick, true, 0, PickText('P', 1)},
        // Double pick: printer, burner and open tray drops; 13 keeps its plain text.
        {13, kDouble, kDrop, false, 0, DropText('P', 13)},
        {32, kDouble, kDrop, false, 0, printerDouble},
        {2, kDouble, kDrop, false, 0, printerDouble},
        {8, kDouble, kDrop, false, 0,
         "Error: Detected possible Double Pick.\r\nRemove any extra discs in burner tray.\r\nPress continue"},
        {36, kDouble, kDrop, false, 0,
         "Error: Detected possible Double Pick.\r\nRemove any extra discs in open tray.\r\nPress continue"},
        {14, kDouble, kDrop, false, 0, DropText('L', 14)},
        {20, kDouble, kDrop, false, 0, DropText('J', 20)},
        {2, kDouble | kEmpty, kMoving, true, 0, MovingText('P')},
        // Bits on an error without a place for the location change nothing.
        {24, kEmpty | kDouble, kPick, true, 0, ""},
        {21, kEmpty, kPick, false, 0, kUntouched},
        {0 | kEndOfRun, kEmpty, kPick, false, 0, kUntouched},
    };
    for (const Case& c : cases) {
        const auto got = Text(c.code, c.value, c.location, c.kiosk);
        // Hex prints the bits as the constants are written, so number 2 at the end of a run shows
        // as 8000002.
        EXPECT_EQ(got.first, c.answer) << std::hex << c.code << " " << c.value << " " << c.location;
        EXPECT_EQ(got.second, c.text) << std::hex << c.code << " " << c.value << " " << c.location;
    }
}

}  // namespace
}  // namespace brisquel::jobmanager

/*
 * Turns a robot error into a message for the user and an answer for the caller. The low byte of
 * the code is the error number, which selects a row of kPlaces; the location selects the column
 * for a failed pick, a failed drop or a disc dropped while moving. The place found there goes to
 * PickText, DropText or MovingText, which return an Outcome. GetRobotErrorText then copies the
 * text out, if there is one, and returns the answer.
 */
#include "jobmanager/callbacks/RobotErrorText.h"

#include <array>

namespace brisquel::jobmanager {
namespace {

// kNone and kEmpty differ in effect: kNone keeps whatever the caller's string holds, while kEmpty
// overwrites it with an empty string.
enum class Place : std::uint8_t {
    kNone,     // leaves the text alone
    kEmpty,    // an empty text
    kPrinter,  // printer tray
    kBurner,   // burner tray
    kLeft,     // left basket
    kRight,    // right basket
    kEject,    // eject ramp
    kOpen,     // open tray
};

// One table row. A single error number can name a different place for each way of failing, such as
// left basket for the pick and printer tray for the drop in row 2.
struct Places {
    Place pick, drop, moving;
};

// One-letter aliases that keep the table below readable as a grid.
constexpr Place N = Place::kNone, E = Place::kEmpty, P = Place::kPrinter, B = Place::kBurner,
                L = Place::kLeft, R = Place::kRight, J = Place::kEject, O = Place::kOpen;

// By error number 0-41: the place of a failed pick, a failed drop, a disc dropped while moving.
constexpr std::array<Places, 42> kPlaces = {{
    {N, N, N},  // 0
    {P, N, N},  // 1
    {L, P, P},  // 2
    {L, P, P},  // 3
    {R, P, P},  // 4
    {R, P, P},  // 5
    {L, N, B},  // 6
    {R, N, B},  // 7
    {N, B, B},  // 8
    {L, B, B},  // 9
    {R, B, B},  // 10
    {L, B, B},  // 11
    {R, B, B},  // 12
    {B, P, P},  // 13 (drop: no double-pick text)
    {B, L, L},  // 14
    {B, R, R},  // 15
    {P, L, L},  // 16
    {P, L, L},  // 17
    {P, R, R},  // 18
    {P, R, R},  // 19
    {P, J, J},  // 20
    {N, N, N},  // 21
    {N, N, N},  // 22
    {N, N, N},  // 23
    {E, E, E},  // 24
    {N, N, N},  // 25
    {N, N, N},  // 26
    {L, N, N},  // 27
    {N, L, N},  // 28
    {B, N, N},  // 29
    {N, B, N},  // 30
    {P, N, N},  // 31
    {N, P, N},  // 32
    {R, N, N},  // 33
    {E, R, E},  // 34 (drop: its own right-basket text)
    {N, J, N},  // 35
    {L, O, O},  // 36 (pick: with the burner-tray line)
    {R, O, O},  // 37 (pick: with the burner-tray line)
    {P, L, L},  // 38
    {P, L, L},  // 39
    {P, R, R},  // 40
    {P, R, R},  // 41
}};

// The first two bits are tested in value, the end-of-run bit in code, so the two arguments must
// not be swapped.
constexpr std::uint32_t kEmptyPlaceBit = 0x800;
constexpr std::uint32_t kDoublePickBit = 0x4000;
constexpr std::uint32_t kEndOfRunBit = 0x8000000;

// The default is answer 0 with no text, which is what the helpers return for a place they have no
// message for.
struct Outcome {
    std::uint32_t answer = 0;
    const char* text = nullptr;  // null: none written
};

// For an empty basket: a kiosk or the end of a run gets the input-empty answer and no text, while
// otherwise the user is asked to insert media and the answer is 0.
Outcome EmptyRule(std::uint32_t code, bool kiosk) {
    if (kiosk || (code & kEndOfRunBit) != 0) return {kRobotErrorInputEmpty, nullptr};
    return {0, "Unit is empty!  Insert media to continue."};
}

Outcome PickText(Place place, unsigned number, std::uint32_t code, std::uint32_t value, bool kiosk) {
    const bool emptyPlace = (value & kEmptyPlaceBit) != 0;
    // End of run counts only together with the empty-place bit; the bit in code alone still gives
    // the normal pick error.
    const bool endOfRun = emptyPlace && (code & kEndOfRunBit) != 0;
    switch (place) {
        case Place::kLeft:
            // Example: code 0x8000006 with value 0x800 is error 6 at the end of a run, a failed
            // pick from the left basket, so the answer is kRobotErrorInputEmpty. Without the high
            // bit and outside a kiosk, the text asks for media.
            if (emptyPlace) return EmptyRule(code, kiosk);
            // Error 36 adds the line about a disc in the burner tray; error 37 does the same for
            // the right basket.
            return {0, number == 36
                           ? "Error: Unable to pick disc.\r\nCheck left basket and discs are correctly "
                             "positioned.\r\nCheck disc in burner tray if tray is open.\r\nPress continue."
                           : "Error: Unable to pick disc.\r\nCheck left basket and discs are correctly "
                             "positioned.\r\nPress continue."};
        case Place::kRight:
            if (emptyPlace) return EmptyRule(code, kiosk);
            return {0, number == 37
                           ? "Error: Unable to pick disc.\r\nCheck right basket and discs are correctly "
                             "positioned.\r\nCheck disc in burner tray if tray is open.\r\nPress continue."
                           : "Error: Unable to pick disc.\r\nCheck right basket and discs are correctly "
                             "positioned.\r\nPress continue."};
        case Place::kPrinter:
            // Unlike the baskets, a tray ignores the kiosk flag: an empty tray before the end of
            // the run is reported as an ordinary pick error.
            if (endOfRun) return {kRobotErrorInputEmpty, nullptr};
            return {0,
                    "Error: Unable to pick disc.\r\nCheck printer tray is open and disc is correctly "
                    "positioned.\r\nPress continue."};
        case Place::kBurner:
            if (endOfRun) return {kRobotErrorInputEmpty, nullptr};
            return {0,
                    "Error: Unable to pick disc.\r\nCheck burner tray is open and disc is correctly "
                    "positioned.\r\nPress continue."};
        // Reached for a row without a pick place; the caller's text stays as it was.
        default:
            return {};
    }
}

// The double-pick bit changes the text for the printer, burner and open trays only. Baskets and
// the eject ramp ignore it, and each outcome answers 0.
Outcome DropText(Place place, unsigned number, std::uint32_t value) {
    const bool doublePick = (value & kDoublePickBit) != 0;
    switch (place) {
        case Place::kPrinter:
            // Error 13 keeps the plain drop text even when the double-pick bit is set.
            if (doublePick && number != 13)
                return {0,
                        "Error: Detected possible Double Pick.\r\nRemove any extra discs in printer "
                        "tray.\r\nPress "
                        "continue"};
            return {0,
                    "Error: Unable to drop disc.\r\nClear printer tray and manually place disc in tray if "
                    "disc was "
                    "dropped.\r\nPress continue"};
        case Place::kBurner:
            if (doublePick)
                return {0,
                        "Error: Detected possible Double Pick.\r\nRemove any extra discs in burner "
                        "tray.\r\nPress "
                        "continue"};
            return {0,
                    "Error: Unable to drop disc.\r\nClear burner tray and manually place disc in tray if "
                    "disc was "
                    "dropped.\r\nPress continue"};
        case Place::kOpen:
            if (doublePick)
                return {
                    0,
                    "Error: Detected possible Double Pick.\r\nRemove any extra discs in open tray.\r\nPress "
                    "continue"};
            return {
                0,
                "Error: Unable to drop disc.\r\nClear open tray and manually place disc in tray if disc was "
                "dropped.\r\nPress continue"};
        case Place::kLeft:
            return {
                0,
                "Error: Unable to drop disc.\r\nClear left basket and manually place disc in left basket if "
                "disc was dropped.\r\nPress continue"};
        case Place::kRight:
            // Error 34 failed at the right basket, but its text sends the disc to the left one.
            if (number == 34)
                return {0,
                        "Error: Unable to drop disc.\r\nClear right basket and manually place disc in left "
                        "basket "
                        "if disc was dropped.\r\nPress continue"};
            return {0,
                    "Error: Unable to drop disc.\r\nClear right basket and manually place disc in right "
                    "basket if "
                    "disc was dropped.\r\nPress continue"};
        case Place::kEject:
            return {0, "Error: Unable to drop disc.\r\nClear eject ramp.\r\nPress continue"};
        default:
            return {};
    }
}

// Depends on the place alone; no bit or error number changes the text, and the answer is 0
// throughout.
Outcome MovingText(Place place) {
    switch (place) {
        case Place::kPrinter:
            return {0,
                    "Error: Disc dropped while moving.\r\nManually place disc in printer tray.\r\nPress "
                    "continue"};
        case Place::kBurner:
            return {
                0,
                "Error: Disc dropped while moving.\r\nManually place disc in burner tray.\r\nPress continue"};
        case Place::kLeft:
            return {
                0,
                "Error: Disc dropped while moving.\r\nManually place disc in left basket.\r\nPress continue"};
        case Place::kRight:
            return {0,
                    "Error: Disc dropped while moving.\r\nManually place disc in right basket.\r\nPress "
                    "continue"};
        case Place::kOpen:
            return {
                0,
                "Error: Disc dropped while moving.\r\nManually place disc in open tray.\r\nPress continue"};
        case Place::kEject:
            return {
                0,
                "Error: Disc dropped while moving.\r\nManually place disc on eject ramp.\r\nPress continue"};
        default:
            return {};
    }
}

}  // namespace

std::uint32_t GetRobotErrorText(std::uint32_t code, std::uint32_t value, std::uint32_t location, bool kiosk,
                                std::string* text) {
    // The higher bits of code carry flags such as end of run, so they are masked off before the
    // table lookup.
    const unsigned number = code & 0xFF;
    // Keeps the index inside the 42 rows. A number outside 1-41, like an unknown location below,
    // returns 0 and leaves the text alone.
    if (number < 1 || number > 41) return 0;
    const Places& places = kPlaces[number];
    Place place = Place::kNone;
    switch (location) {
        case kRobotFailedPick:
            place = places.pick;
            break;
        case kRobotFailedDrop:
            place = places.drop;
            break;
        case kRobotDroppedMoving:
            place = places.moving;
            break;
        default:
            return 0;
    }
    Outcome outcome;
    // Tested before the helpers, which would treat kEmpty as a place without a message and leave
    // the old text standing. Error 24 takes this path for all three locations, error 34 for a pick
    // or a move.
    if (place == Place::kEmpty) {
        outcome = {0, ""};
    } else if (location == kRobotFailedPick) {
        outcome = PickText(place, number, code, value, kiosk);
    } else if (location == kRobotFailedDrop) {
        outcome = DropText(place, number, value);
    } else {
        outcome = MovingText(place);
    }
    // A null outcome text means nothing to write, and the caller may pass a null pointer when only
    // the answer matters.
    if (outcome.text && text) *text = outcome.text;
    return outcome.answer;
}

}  // namespace brisquel::jobmanager

/*
 * Drives the startup callback through one table of device events and checks, for each, the number
 * returned to the library and the exact text the user would see. Every row runs on the same
 * fixture, so state left by one event, such as a wait in progress, carries into the next and the
 * rows cannot be freely reordered. For each row the loop queues the user's answers, sends the
 * event, then compares the result and the recorded UI actions.
 */
#include <string>
#include <vector>

#include "devicectl/exports/CallbackProtocol.h"
#include "tests/jobmanager/callbacks/CallbackFixture.h"

namespace brisquel::jobmanager::test {
namespace {

using namespace rondelinectrl::StartupCode;
using rondelinectrl::CallbackAnswer::AcceptFirmwareUpdate;
using ui::PromptAnswer;

using StartupTest = CallbackFixture;

TEST_F(StartupTest, EveryEventWithItsAnswerAndWindowText) {
    const std::string model = "Corbelwind 388K";
    // Expected texts are compared character for character, so the indents and \r\n breaks here
    // count as much as the words.
    const std::string calibrate = "1. Remove all CD/DVDs from\r\n    the " + model +
                                  " baskets. Do not\r\n    remove the " + model +
                                  " baskets.\r\n\r\n2. Place one CD/DVD in the burner\r\n    tray(Publisher "
                                  "only).\r\n\r\n    Press OK to continue.";
    const std::string align =
        "Ink cartridges have been changed.  Align cartridges?\r\n(Note: If cartridges are not "
        "aligned\r\nprinting will "
        "not function properly.)";
    // Takes whole seconds while the events carry milliseconds: 59900 must show as 59, so the
    // callback rounds down. This text breaks its lines with \n, the question below with \r\n.
    const auto silent = [&](int seconds) {
        return "The " + model + " does not answer (" + std::to_string(seconds) +
               " seconds).\nWaiting for it...";
    };
    const auto silentQuestion = [&](int seconds) {
        return "The " + model + " has not answered for " + std::to_string(seconds) +
               " seconds.\r\n\r\nCheck that it is switched on and not held by anything.\r\nPress OK to wait "
               "for it, or Cancel to stop searching.";
    };
    // The meaning of value depends on the event: 57 is the progress shown for
    // STARTUP_UPDATEPROGRESS, while 5000 for kind 28 code 3 is a wait in milliseconds. An empty
    // shown means that the event must leave no trace in the UI.
    struct Case {
        std::uint32_t kind, code, value;
        std::vector<PromptAnswer> answers;
        std::uint32_t answer;
        std::vector<std::string> shown;
    };
    // An answer of 0 is not always a refusal: Yes to the align question and OK to the calibrate
    // one give 0, and their No and Cancel give 1. In the wait rows the question comes at 60000,
    // not at 90000, which is only 30 seconds later, and again at 120000.
    const std::vector<Case> cases = {
        {27,
         STARTUP_START,
         0,
         {},
         1,
         {"startup.show", "startup.text Searching for hardware...", "startup.progress 0"}},
        {27, STARTUP_FOUNDAUTOPRINTER, 0, {}, 1, {"startup.text Found Device:" + model + " Printer"}},
        {27,
         STARTUP_FOUNDCOMPORT,
         0,
         {},
         1,
         {"startup.text Found Device:" + model + " Printer\nFound Device:" + model + " Comport"}},
        {27,
         STARTUP_FOUNDDRIVE,
         0,
         {},
         1,
         {"startup.text Found Device:" + model + " Printer\nFound Device:" + model +
          " Comport\nFound Device:" + model + " CD/DVD Burner"}},
        {27,
         STARTUP_UPDATEAVAILABLE,
         0,
         {PromptAnswer::Ok},
         AcceptFirmwareUpdate,
         {"ask OkCancel The firmware on the " + model + " needs to be updated.\r\nPress OK to continue.",
          "startup.text Updating Firmware...\r\n\r\nWARNING:  Do Not Turn off power to the unit as this may "
          "permanently damage it."}},
        {27,
         STARTUP_UPDATEAVAILABLE,
         0,
         {PromptAnswer::Cancel},
         0,
         {"ask OkCancel The firmware on the " + model + " needs to be updated.\r\nPress OK to continue."}},
        {27, STARTUP_UPDATEPROGRESS, 57, {}, 1, {"startup.progress 57"}},
        {27, STARTUP_UPDATECOMPLETE, 0, {}, 1, {"startup.text Firmware Updated"}},
        {27, STARTUP_CLOSE, 0, {}, 1, {"startup.hide"}},
        {27, 8, 0, {}, 1, {}},
        {29, 0, 0, {}, 1, {"startup.text Unit cover is open.  Close to continue"}},
        {33, 0, 0, {PromptAnswer::Yes}, 0, {"ask YesNo " + align}},
        {33, 0, 0, {PromptAnswer::No}, 1, {"ask YesNo " + align}},
        {57, 0, 0, {PromptAnswer::Ok}, 0, {"ask OkCancel " + calibrate}},
        {57, 0, 0, {PromptAnswer::Cancel}, 1, {"ask OkCancel " + calibrate}},
        {58, 0, 0, {}, 1, {"ask Ok Error calibrating unit"}},
        {59, 0, 0, {}, 1, {"ask Ok Calibration is complete.\r\n\r\nPress OK to continue."}},
        {26, 0, 0, {}, 1, {}},
        {41, 0x1000002, 0x1800, {}, 1, {}},
        // A unit that does not answer: the window says how long, the user is asked after a
        // minute (OK waits on, a minute more), Cancel stops the search's wait. (The question
        // waits for its answer; the window's text is posted, so it shows after.)
        {28, 1, 0, {}, 1, {}},
        {28, 2, 4, {}, 1, {}},
        {28, 3, 5000, {}, 1, {"startup.text " + silent(5)}},
        {28,
         3,
         60000,
         {PromptAnswer::Ok},
         1,
         {"ask OkCancel " + silentQuestion(60), "startup.text " + silent(60)}},
        {28, 3, 90000, {}, 1, {"startup.text " + silent(90)}},
        {28,
         3,
         120000,
         {PromptAnswer::Cancel},
         0,
         {"ask OkCancel " + silentQuestion(120), "startup.text " + silent(120)}},
        {28, 4, 0, {}, 1, {"startup.text Searching for hardware..."}},
        // A new wait asks after its own first minute.
        {28, 1, 0, {}, 1, {}},
        {28, 3, 59900, {}, 1, {"startup.text " + silent(59)}},
    };
    for (const Case& c : cases) {
        // Queued before the call because a question takes its answer while Startup is still
        // running. Assigning also drops an answer the previous row left unused, so one failure
        // does not spill into the next row.
        ui.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(Startup(c.kind, c.code, c.value), c.answer) << c.kind << "/" << c.code;
        // Take also empties the record, so each row sees only its own actions. The whole list is
        // compared, so an extra, missing or reordered action fails.
        EXPECT_EQ(ui.Take(), c.shown) << c.kind << "/" << c.code;
        // An answer left over means that an expected question was never asked.
        EXPECT_TRUE(ui.answers.empty()) << c.kind << "/" << c.code;
    }
    EXPECT_FALSE(ui.offGuiThread);
}

}  // namespace
}  // namespace brisquel::jobmanager::test

/*
 * Drives the nozzle check and the alignment print against scripted hooks, so that no printer, pipe
 * or dialog is needed. Hooks() builds callbacks that append a word to log_ whenever the code under
 * test waits, sends or asks the user, and a finished log therefore proves both which steps ran and
 * in what order. The outcome of a send or a question comes from the counters sends_ and
 * retryCount_, which the callbacks share through the fixture and which each table row has to
 * reset. The alignment tests also read back the stored settings, since a print changes them on
 * some outcomes and must leave them alone on others.
 */
#include "driver/plugins/common/MaintenancePrints.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "driver/plugins/common/AlignmentModels.h"
#include "driver/plugins/common/ModelProfile.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

class MaintenancePrintsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pair picks the digit in the file names the tables expect: 3 and 1 lead to
        // qovacln4.out, 3 and 0 to qovacln3.out, 0 and 6 to qovacln1.out.
        ASSERT_TRUE(settings_.WriteCartridges(3, 1));  // CMYK
        ASSERT_TRUE(settings_.WriteAlignNeed(1));
        ASSERT_TRUE(settings_.WriteDword(kUseDefaultValues, 1));
    }

    // Sends succeed from the `failures`-th + 1 attempt on; the user answers Retry `retries` times.
    MaintenancePrintHooks Hooks(bool pipe, int failures, int retries, bool ready = true) {
        MaintenancePrintHooks hooks;
        hooks.throughPipe = pipe;
        hooks.waitReady = [this, ready] {
            log_ += "wait ";
            return ready;
        };
        auto send = [this, failures](const char* way) {
            return [this, failures, way](const std::filesystem::path& file) {
                log_ += std::string(way) + ":" + file.filename().string() + " ";
                // The counter moves on even when the send fails: with failures at 1 the first call
                // compares 0 >= 1 and fails, the second compares 1 >= 1 and succeeds.
                return sends_++ >= failures;
            };
        };
        hooks.sendThroughPipe = send("pipe");
        hooks.sendAsJob = send("job");
        hooks.retryCancel = [this, retries](int id) {
            log_ += "retry" + std::to_string(id) + " ";
            // With retries at 0 the first question is already answered with cancel; a finite count
            // also ends the retry loop if sends keep failing.
            return retryCount_++ < retries;
        };
        return hooks;
    }
    std::uint32_t AlignNeed() const {
        // No case expects 9, so a read that leaves v untouched shows up as a mismatch.
        std::uint32_t v = 9;
        settings_.ReadAlignNeed(&v);
        return v;
    }

    // Declared before settings_, so the temporary root exists when the settings object is built
    // and is still there when it is destroyed.
    test::TempRoot root_;
    PrinterSettings settings_{"disc1"};
    std::string log_;
    int sends_ = 0;
    int retryCount_ = 0;
};

TEST_F(MaintenancePrintsTest, NozzleCheckTable) {
    struct Case {
        std::uint32_t left, right;
        bool pipe;
        int failures, retries;
        bool ready;
        bool result;
        std::string log;
    };
    // The wait happens only on the pipe route, and a printer that does not become ready ends the
    // check with no send and no question.
    const Case cases[] = {
        {3, 1, false, 0, 0, true, true, "job:qovacln4.out "},
        {3, 0, true, 0, 0, true, true, "wait pipe:qovacln3.out "},
        {0, 6, false, 1, 1, true, true, "job:qovacln1.out retry6 job:qovacln1.out "},
        {3, 1, false, 1, 0, true, false, "job:qovacln4.out retry6 "},
        {3, 1, true, 0, 0, false, false, "wait "},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(settings_.WriteCartridges(c.left, c.right));
        log_.clear();
        // The hooks count in the fixture, so without this reset a row would inherit the attempts
        // of the row before and its failures would not occur.
        sends_ = retryCount_ = 0;
        EXPECT_EQ(RunNozzleCheck(settings_, Hooks(c.pipe, c.failures, c.retries, c.ready)), c.result)
            << c.log;
        EXPECT_EQ(log_, c.log);
    }
}

TEST_F(MaintenancePrintsTest, AlignmentPrintTable) {
    const std::uint32_t us = GetDeviceID();
    struct Case {
        const char* what;
        bool pipe;
        std::optional<std::uint32_t> identifier;
        bool ready;
        int failures, retries;
        AlignmentPrintResult result;
        std::uint32_t alignNeed, useDefaults;
        int resumed;
        std::string log;
    };
    using R = AlignmentPrintResult;
    // The stored values tell the outcomes apart. A print that went out clears both the alignment
    // need and the use of default values; a cancelled one, or one refused because another model
    // answered, keeps both at 1. A printer that is never ready clears only the need, keeps the
    // defaults and calls the resume callback once. A missing identifier does not block the print,
    // while a different one stops it before the wait.
    const Case cases[] = {
        {"job", false, {}, true, 0, 0, R::Printed, 0, 0, 0, "job:qovaalg4.out "},
        {"pipe", true, us, true, 0, 0, R::Printed, 0, 0, 0, "wait pipe:qovaalg4.out "},
        {"pipe, no identifier answer", true, std::nullopt, true, 0, 0, R::Printed, 0, 0, 0,
         "wait pipe:qovaalg4.out "},
        {"other model", true, us + 1, true, 0, 0, R::NotAttached, 1, 1, 0, ""},
        {"never ready", true, us, false, 0, 0, R::NotReady, 0, 1, 1, "wait "},
        {"retry then sent",
         false,
         {},
         true,
         1,
         1,
         R::Printed,
         0,
         0,
         0,
         "job:qovaalg4.out retry8 job:qovaalg4.out "},
        {"cancelled keeps state", false, {}, true, 1, 0, R::Cancelled, 1, 1, 0, "job:qovaalg4.out retry8 "},
    };
    for (const Case& c : cases) {
        // Called again by hand because an earlier row that printed leaves both settings at 0, and
        // the rows expecting 1 would then fail.
        SetUp();
        log_.clear();
        sends_ = retryCount_ = 0;
        int resumed = 0;
        const R result = RunAlignmentPrint(
            settings_, Hooks(c.pipe, c.failures, c.retries, c.ready), [&] { return c.identifier; },
            [&] { return ++resumed > 0; });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(AlignNeed(), c.alignNeed) << c.what;
        EXPECT_EQ(settings_.ReadDword(kUseDefaultValues), c.useDefaults) << c.what;
        EXPECT_EQ(resumed, c.resumed) << c.what;
        EXPECT_EQ(log_, c.log) << c.what;
    }
}

// Installed, the suite ships no maintenance command files: the actions say so and send
// nothing (the data folder here is the test root's, laid out as installed, without them).
TEST_F(MaintenancePrintsTest, WithoutTheMakersFilesNothingIsSentAndTheUserIsTold) {
    std::filesystem::create_directories(root_ / "share/brisquel/driver/3");
    for (const bool pipe : {true, false}) {
        MaintenancePrintHooks hooks = Hooks(pipe, 0, 0);
        std::vector<std::string> told;
        hooks.filesMissing = [&told](const char* message) { told.emplace_back(message); };
        EXPECT_FALSE(RunNozzleCheck(settings_, hooks));
        EXPECT_EQ(RunAlignmentPrint(
                      settings_, hooks, [] { return GetDeviceID(); }, [] { return true; }),
                  AlignmentPrintResult::FilesMissing);
        // One message from each of the two actions; the list is created anew in each pass, so the
        // count does not add up over both routes.
        EXPECT_EQ(told, std::vector<std::string>(2, kMaintenanceFilesMissing));
        EXPECT_EQ(log_, "");  // not even a wait for the printer
        EXPECT_EQ(AlignNeed(), 1u);
    }
}

}  // namespace
}  // namespace brisquel::driver

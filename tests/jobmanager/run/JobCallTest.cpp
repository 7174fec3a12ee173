/*
 * Checks which function of the device library CallJobFunction calls for a job mode, and that the
 * arguments arrive in the right order. The calls go through a real CRondelineDLL into a fake
 * library that records them, and FakeControl reads the record back. The fixture's Call does one
 * round: it clears the record, calls the job function with the current callbacks and returns the
 * export's name and arguments. The later tests replace the disc callback to see what is asked
 * before the export runs and what a refusal does.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/projects/SourcesAtGo.h"
#include "jobmanager/run/JobCall.h"
#include "tests/jobmanager/run/RunFakes.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {
namespace {

using fakedevicelib::FakeArg;

// I, U and S fix the type a FakeArg is built from: signed, unsigned or text. A bare 3 would be an
// int, whatever the function's parameter is.
FakeArg I(std::int64_t value) {
    return value;
}
FakeArg U(std::uint64_t value) {
    return value;
}
FakeArg S(const std::string& text) {
    return text;
}

// Every field a job function takes holds its own prime, so a swapped or missing argument
// shows.
JobRecord PrimeJob(std::int32_t mode) {
    // LabelFile is left unset here; a test that wants the printing variant of a call sets it
    // afterwards.
    JobRecord job;
    job.JobMode = mode;
    job.Quantity = 3;
    job.UntilEmpty = 5;
    job.TestWrite = 7;
    job.FinalizeDisc = 11;
    job.VerifyAfterBurn = 13;
    job.VerifyOnly = 17;
    job.CheckDiscCapacity = 19;
    job.Iso9660Level2 = 23;
    job.Joliet = 29;
    job.CdromXa = 31;
    job.SubChannelRepair = 37;
    job.RipFormat = 41;
    job.SourceDrive = 43;
    // This field and RawSubManualLeadin are in none of the argument lists expected below, so a 47
    // or 53 that turned up in a call would fail the test.
    job.AmplifyWeakSectors = 47;
    job.RawSubManualLeadin = 53;
    job.VideoTsFolder = "/media/video/VIDEO_TS/";
    job.VolumeLabel = "Volume 59";
    job.Publisher = "Publisher 61";
    job.Application = "Application 67";
    job.ImageFolder = "/srv/Images/";
    return job;
}

// Kiosk, eject, grab and buffer reach the call from outside the job record. They carry on the
// primes above the job's own, and 89 follows as the result of dllTwinplate.
constexpr std::int32_t kKiosk = 71, kEject = 73, kGrab = 79, kDevice = 3;
constexpr std::uint32_t kBuffer = 83;

// Holds all that a RunEnvironment needs. The asserts in SetUp stop a test whose fake library did
// not load, since no call could be recorded then.
class JobCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake);
        ASSERT_TRUE(dll->IsLoaded());
        fake->SetResult("dllTwinplate", 89);
    }

    // The call's arguments, and the export called.
    std::pair<std::string, std::vector<FakeArg>> Call(JobRecord& job, JobCallResult* result = nullptr) {
        // A test may come through here many times, and the record has to hold this round's call
        // alone. The result is set again after the reset, so that each round starts with it in
        // place.
        fake->Reset();
        fake->SetResult("dllTwinplate", 89);
        // Built anew for each call from the fixture's members, so a test that replaces
        // callbacks.disc before Call has its own function used.
        RunEnvironment env{*dll, clock, sink, settings, nullptr, {kKiosk, kEject, kGrab}, callbacks};
        JobCallResult r = CallJobFunction(env, kDevice, job, kBuffer);
        if (result) *result = r;
        auto calls = fake->Calls();
        // An empty name stands for anything but exactly one call. A job that called two exports
        // fails the comparison just as one that called none.
        if (calls.size() != 1) return {"", {}};
        return {calls[0].name, calls[0].args};
    }

    // Declared before dll, so it is built first and destroyed last.
    FakeControl fake;
    std::unique_ptr<CRondelineDLL> dll = std::make_unique<CRondelineDLL>(FAKE_DEVICE_LIB);
    ManualClock clock;
    PumpedSink sink;
    MapSettings settings;
    // Only the addresses count: two separate objects give the robot and disc records different
    // pointers. Neither record has a function to call.
    int robotObject = 0, discObject = 0;
    RunCallbacks callbacks{
        RobotCallbackRecord{&robotObject, nullptr}, DiscCallbackRecord{&discObject, nullptr}, {}};
};

// Goes through modes 0 to 9, with and without a label, which makes 20 calls. A label chooses
// another export for modes 1 to 5 and changes an argument for mode 7; for modes 0, 6, 8 and 9 the
// expected call is the same.
TEST_F(JobCallTest, EveryJobModeCallsItsFunctionWithTheFieldsInOrder) {
    const FakeArg robot = callbacks.robot, disc = callbacks.disc;
    for (std::int32_t mode = 0; mode <= 9; ++mode) {
        for (bool label : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " label " << label);
            JobRecord job = PrimeJob(mode);
            if (label) job.LabelFile = "/labels/Disc.qlb";
            // The library gets the address of the job as its context. That is why Call takes the
            // job by reference: a copy would have another address.
            const FakeArg context = U(reinterpret_cast<std::uintptr_t>(&job));
            std::string name;
            std::vector<FakeArg> args;
            switch (mode) {
                case 0:
                    name = "dllPrintOnly";
                    args = {I(kDevice), context, I(3), I(5), I(kKiosk), robot, disc};
                    break;
                // The four burn modes share one export and differ only in the mode passed after
                // the buffer.
                case 1:
                case 2:
                case 3:
                case 4:
                    name = label ? "dllBurnAndPrint" : "dllBurnOnly";
                    args = {I(kDevice), context,   U(kBuffer), I(mode),  I(3),  I(5),  I(7),
                            I(11),      I(13),     I(17),      I(19),    I(23), I(29), I(31),
                            I(37),      I(kKiosk), I(kEject),  I(kGrab), robot, disc};
                    break;
                // A DVD burn goes from 19 straight to 31: Iso9660Level2 (23), Joliet (29) and
                // SubChannelRepair (37) are not passed.
                case 5:
                    name = label ? "dllDVDVideoBurnAndPrint" : "dllDVDVideoBurnOnly";
                    args = {I(kDevice),
                            context,
                            U(kBuffer),
                            S("/media/video/VIDEO_TS/"),
                            S("Volume 59"),
                            S("Publisher 61"),
                            S("Application 67"),
                            I(3),
                            I(5),
                            I(7),
                            I(11),
                            I(13),
                            I(17),
                            I(19),
                            I(31),
                            I(kKiosk),
                            I(kEject),
                            I(kGrab),
                            robot,
                            disc};
                    break;
                // Takes the rip format (41) and grab, but not eject.
                case 6:
                    name = "dllRipDisc";
                    args = {I(kDevice),        context,   U(kBuffer), I(3),  I(5), I(41),
                            S("/srv/Images/"), I(kKiosk), I(kGrab),   robot, disc};
                    break;
                // The label does not choose another function here: it goes in as 1 or 0, right
                // after the source drive.
                case 7:
                    name = "dllTwinplate";
                    args = {I(kDevice),
                            context,
                            U(kBuffer),
                            I(43),
                            I(label ? 1 : 0),
                            S("/srv/Images/"),
                            I(3),
                            I(5),
                            I(7),
                            I(11),
                            I(13),
                            I(17),
                            I(19),
                            I(23),
                            I(29),
                            I(31),
                            I(37),
                            I(kKiosk),
                            I(kEject),
                            I(kGrab),
                            robot,
                            disc};
                    break;
                case 8:
                    name = "dllStreamDisc";
                    args = {I(kDevice), context,   U(kBuffer), I(3),  I(5), S("/srv/Images/"), I(13), I(19),
                            I(kKiosk),  I(kEject), I(kGrab),   robot, disc};
                    break;
                // Like mode 0, this call takes no buffer; unlike it, it takes eject.
                case 9:
                    name = "dllAutoInsert";
                    args = {I(kDevice), context, I(3), I(5), I(kKiosk), I(kEject), robot, disc};
                    break;
            }
            auto [calledName, calledArgs] = Call(job);
            EXPECT_EQ(calledName, name);
            EXPECT_EQ(calledArgs, args);
        }
    }
}

TEST_F(JobCallTest, ResultComesBackAndUnknownModesCallNothing) {
    JobRecord job = PrimeJob(kJobDiscToDisc);
    JobCallResult result;
    Call(job, &result);
    EXPECT_TRUE(result.called);
    EXPECT_EQ(result.result, 89u);
    // -1 and 10 are the nearest values outside the known modes.
    for (std::int32_t mode : {-1, 10, 12}) {
        JobRecord odd = PrimeJob(mode);
        EXPECT_EQ(Call(odd, &result).first, "");
        // The same result object still held true from the good call above, so false shows that it
        // was written anew.
        EXPECT_FALSE(result.called);
        EXPECT_TRUE(fake->Calls().empty());
    }
}

// A burn whose files come from burner 0's track table (an image, an album) has the table
// filled as the job starts, through the question each of its discs asks, before the job
// function runs: the library takes those files as its run starts.
TEST_F(JobCallTest, ATrackTableBurnHasItsTrackListAskedForBeforeTheJobRuns) {
    // The callback below must convert to a plain function pointer and so cannot capture anything.
    // What it needs travels through the object pointer of the DiscCallbackRecord.
    struct Asked {
        FakeControl* fake;
        std::vector<std::string> questions;
    };
    Asked asked{&fake, {}};
    callbacks.disc = DiscCallbackRecord{
        &asked,
        [](void* object, std::int32_t device, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
           std::uint32_t value, std::uintptr_t context) -> std::uint32_t {
            auto& a = *static_cast<Asked*>(object);
            auto* job = reinterpret_cast<JobRecord*>(context);
            // Puts the whole question into one line, with the number of exports called so far.
            // "3,0 86:1:0 mode 1 after 0 calls" is device 3, burner 0, kind 86, code 1, value 0,
            // for a mode 1 job, asked before any export ran.
            a.questions.push_back(std::to_string(device) + "," + std::to_string(burner) + " " +
                                  std::to_string(kind) + ":" + std::to_string(code) + ":" +
                                  std::to_string(value) + " mode " + std::to_string(job->JobMode) +
                                  " after " + std::to_string((*a.fake)->Calls().size()) + " calls");
            // 1 accepts the track list; the next test answers 0 to refuse it.
            return 1;
        }};
    // The kind asked differs by mode: 86, 87 and 88 for data, audio and mixed burns. A data
    // project and a DVD burn ask nothing.
    const std::pair<std::int32_t, std::vector<std::string>> cases[] = {
        {kJobDataBurn, {"3,0 86:1:0 mode 1 after 0 calls"}},
        {kJobDataProjectBurn, {}},
        {kJobAudioBurn, {"3,0 87:1:0 mode 3 after 0 calls"}},
        {kJobMixedBurn, {"3,0 88:1:0 mode 4 after 0 calls"}},
        {kJobDvdVideoBurn, {}},
    };
    for (const auto& [mode, questions] : cases) {
        SCOPED_TRACE(mode);
        asked.questions.clear();
        JobRecord job = PrimeJob(mode);
        // Shows that the job did run, so an empty list of questions means none was asked and not
        // that the job never started.
        EXPECT_NE(Call(job).first, "");
        EXPECT_EQ(asked.questions, questions);
    }
}

// A track list refused as the job starts (its files changed since GO) does not end the job in
// the job call, where its row could only read as cancelled: the export runs, and its run asks
// for its sources to be held against GO's record before its first blank (SourcesBeforeBlank),
// which ends it there with the file named. GO's record stays with the job to its end.
TEST_F(JobCallTest, ATrackListRefusedAsTheJobStartsLeavesTheEndToTheRunAndKeepsGosRecord) {
    callbacks.disc = DiscCallbackRecord{nullptr,
                                        [](void*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                                           std::uint32_t, std::uintptr_t) -> std::uint32_t { return 0; }};
    const std::vector<std::pair<std::int32_t, const char*>> cases = {
        {kJobDataBurn, "dllBurnOnly"},
        {kJobAudioBurn, "dllBurnOnly"},
        {kJobMixedBurn, "dllBurnOnly"},
        {kJobDvdVideoBurn, "dllDVDVideoBurnOnly"}};
    for (const auto& [mode, function] : cases) {
        SCOPED_TRACE(mode);
        JobRecord job = PrimeJob(mode);
        const auto record = std::make_shared<const SourcesAtGo>();
        job.TrackSourcesAtGo = record;
        EXPECT_EQ(Call(job).first, function);
        // Compares the pointers: the job must still hold this very record, not just an equal one.
        EXPECT_EQ(job.TrackSourcesAtGo, record);
    }
}

}  // namespace
}  // namespace brisquel::jobmanager::test

/*
 * Exercises the frames that run one background worker at a time for a caller, one for a unit's
 * robot and one for each of its burners. A start first asks the caller's callback, then runs the
 * operation on a thread; when that ends, the result is stored and an end report goes out. The
 * tests follow this through the events a Recorder keeps and through the stored result. Where a
 * worker has to stay busy, a promise holds it, so most checks don't depend on timing. The race
 * test uses a probe in place of the Recorder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/exports/DiscWorkerFrame.h"
#include "devicectl/exports/RobotWorkerFrame.h"
#include "devicectl/exports/UnitWorkerFrames.h"

namespace {

using namespace rondelinectrl;

// The first kind asks the caller for leave to start, and an answer of 0 refuses. The second
// reports that the worker has ended.
constexpr std::uint32_t kStarting = 0x40000000;
constexpr std::uint32_t kFinished = 0x80000000;

// One callback call with its arguments. The defaulted comparison covers every field, so an
// expected event must also have the right zeros and context.
struct Event {
    std::int32_t device;
    std::int32_t burner;  // -1 for robot events
    std::uint32_t kind;
    std::uint32_t code;
    std::uint32_t value;
    std::uintptr_t context;
    bool operator==(const Event&) const = default;
};

// A caller's callback object that records every event and answers from a script.
class Recorder {
public:
    // The default answer of 1 lets every start go ahead. A test that needs another script sets it
    // before the start, because the function is read without the lock.
    std::function<std::uint32_t(std::uint32_t kind, std::uint32_t code)> answer =
        [](std::uint32_t, std::uint32_t) { return 1u; };

    // The record refers back to this object, so the Recorder must outlive any worker that can
    // still report to it.
    RobotCallbackRecord Robot() { return MakeRobotCallback<&Recorder::OnRobot>(*this); }
    DiscCallbackRecord Disc() { return MakeDiscCallback<&Recorder::OnDisc>(*this); }

    std::vector<Event> Events() const {
        // The events are copied under the lock, since a worker may be adding one while the test
        // reads.
        std::lock_guard guard(mutex_);
        return events_;
    }

    std::uint32_t OnRobot(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                          std::uintptr_t context) {
        // The event is stored and the mutex released before the answer is asked for. An answer may
        // itself start a worker, which records another event on the same thread and would lock up
        // if the mutex were still held.
        Record({device, -1, kind, code, value, context});
        return answer(kind, code);
    }
    std::uint32_t OnDisc(std::int32_t device, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                         std::uint32_t value, std::uintptr_t context) {
        Record({device, burner, kind, code, value, context});
        return answer(kind, code);
    }

private:
    void Record(const Event& event) {
        std::lock_guard guard(mutex_);
        events_.push_back(event);
    }
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// The lock is declared before the frame that works with it. The caller is declared last and so
// destroyed first, which is why the tests wait for the worker before they end.
struct RobotFrameTest : ::testing::Test {
    std::recursive_mutex unitLock;
    RobotWorkerFrame frame{unitLock, 2};
    Recorder caller;
};

TEST_F(RobotFrameTest, WorkerReportsItsStartAndEndAndStoresItsResult) {
    const std::uintptr_t context = 0xC0FFEE;
    EXPECT_EQ(frame.Start(caller.Robot(), context, [] { return 0x0123u; }), WorkerStart::Started);
    frame.WaitForWorker();

    // The robot's end report carries code 0 although the operation returned 0x0123. That result is
    // available only through GetLastRetVal.
    EXPECT_EQ(caller.Events(),
              (std::vector<Event>{{2, -1, kStarting, 0, 0, context}, {2, -1, kFinished, 0, 0, context}}));
    EXPECT_EQ(frame.GetLastRetVal(), 0x0123u);
    EXPECT_FALSE(frame.IsRunning());
}

TEST_F(RobotFrameTest, EmptyRecordRunsTheWorkerWithoutReportsAndKeepsItsResult) {
    frame.Install(caller.Robot(), 1);  // replaced by the empty record of the start
    bool ran = false;
    EXPECT_EQ(frame.Start({}, 0,
                          [&] {
                              ran = true;
                              return 0x80000000u;
                          }),
              WorkerStart::Started);
    frame.WaitForWorker();

    EXPECT_TRUE(ran);
    EXPECT_TRUE(caller.Events().empty());
    EXPECT_EQ(frame.GetLastRetVal(), 0x80000000u);
}

TEST_F(RobotFrameTest, AnswerZeroToTheStartEventStartsNothingAndInstallsNothing) {
    Recorder earlier;
    frame.Install(earlier.Robot(), 11);
    // Only the start question is refused; other kinds still get 1, so a wrongly sent end report
    // would be recorded like any other event.
    caller.answer = [](std::uint32_t kind, std::uint32_t) { return kind == kStarting ? 0u : 1u; };
    bool ran = false;

    EXPECT_EQ(frame.Start(caller.Robot(), 22,
                          [&] {
                              ran = true;
                              return 0u;
                          }),
              WorkerStart::Refused);
    frame.WaitForWorker();

    EXPECT_FALSE(ran);
    EXPECT_EQ(caller.Events(), (std::vector<Event>{{2, -1, kStarting, 0, 0, 22}}));  // no end report
    // A report goes to whichever record is installed at that moment. It reaches the earlier
    // recorder with context 11, so the refused start left both record and context in place.
    frame.Report(RobotEventKind::Tick, 0, 0);
    EXPECT_EQ(earlier.Events(), (std::vector<Event>{{2, -1, RobotEventKind::Tick, 0, 0, 11}}));
}

TEST_F(RobotFrameTest, SecondStartWhileOneRunsStartsNothingButTakesTheReports) {
    // The worker blocks until the test sets the promise, so the second start is certain to meet a
    // running one. The shared future is captured by copy, which gives the operation its own handle
    // to wait on.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EXPECT_EQ(frame.Start(caller.Robot(), 1,
                          [released] {
                              released.wait();
                              return 0x10u;
                          }),
              WorkerStart::Started);

    Recorder second;
    bool secondRan = false;
    // The second caller is still asked, and its consent installs its record even though its
    // operation is dropped.
    EXPECT_EQ(frame.Start(second.Robot(), 2,
                          [&] {
                              secondRan = true;
                              return 0x20u;
                          }),
              WorkerStart::AlreadyRunning);
    EXPECT_TRUE(frame.IsRunning());
    release.set_value();
    frame.WaitForWorker();

    EXPECT_FALSE(secondRan);
    EXPECT_EQ(frame.GetLastRetVal(), 0x10u);
    // The first caller sees its start but never its end, because its record was replaced while the
    // worker ran.
    EXPECT_EQ(caller.Events(), (std::vector<Event>{{2, -1, kStarting, 0, 0, 1}}));
    // The most recently installed record gets the running worker's end report.
    EXPECT_EQ(second.Events(),
              (std::vector<Event>{{2, -1, kStarting, 0, 0, 2}, {2, -1, kFinished, 0, 0, 2}}));
}

// A worker given up as stuck may never end: a bounded wait for it comes back saying so, and
// the worker is still joined once it does end.
TEST_F(RobotFrameTest, AWorkerIsWaitedForOnlyWithABound) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_EQ(frame.Start(caller.Robot(), 1,
                          [released] {
                              released.wait();
                              return 0x10u;
                          }),
              WorkerStart::Started);
    // The worker is still held, so this wait has to run out. The minute used after the release is
    // only an upper limit, as the wait returns once the worker has ended.
    EXPECT_FALSE(frame.WaitForWorkerFor(std::chrono::milliseconds(50)));
    EXPECT_TRUE(frame.IsRunning());
    release.set_value();
    EXPECT_TRUE(frame.WaitForWorkerFor(std::chrono::minutes(1)));
    EXPECT_FALSE(frame.IsRunning());
    EXPECT_EQ(frame.GetLastRetVal(), 0x10u);
    // Nothing left to wait for.
    EXPECT_TRUE(frame.WaitForWorkerFor(std::chrono::milliseconds(0)));
}

TEST_F(RobotFrameTest, StartingAWorkerClearsTheLastError) {
    frame.SetError(0x300, "Firmware update failed.");
    char text[64];
    EXPECT_TRUE(frame.IsError());
    EXPECT_EQ(frame.CopyLastError(text, sizeof text), 0x300u);
    EXPECT_STREQ(text, "Firmware update failed.");

    // A refused start is no start: the error stays.
    EXPECT_EQ(frame.Start({nullptr, [](void*, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                       std::uintptr_t) { return 0u; }},
                          0, [] { return 0u; }),
              WorkerStart::Refused);
    // The record above has a function but a null object and still counts as a record: its answer
    // of 0 is what refused the start.
    EXPECT_EQ(frame.GetLastError(), 0x300u);

    // The worker is held so that the checks below run before it ends. They would otherwise not
    // tell clearing at the start from clearing at the end.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_EQ(frame.Start({}, 0,
                          [released] {
                              released.wait();
                              return 0u;
                          }),
              WorkerStart::Started);
    // Already clear while the worker still runs.
    std::memset(text, '#', sizeof text);
    // Without an error the buffer still gets an empty, terminated text, which the '#' fill makes
    // visible.
    EXPECT_EQ(frame.CopyLastError(text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(frame.IsError());
    release.set_value();
    frame.WaitForWorker();
}

TEST_F(RobotFrameTest, LastErrorTextIsCutToTheLimitAndTheBuffer) {
    // Two limits apply and the smaller one wins. The 2000 letters are cut to 1023 even though the
    // buffer holds 4096, while a capacity of 5 leaves four letters and the zero.
    frame.SetError(0x500, std::string(2000, 'x'));
    std::vector<char> large(4096, '#');
    EXPECT_EQ(frame.CopyLastError(large.data(), static_cast<std::uint32_t>(large.size())), 0x500u);
    EXPECT_EQ(std::strlen(large.data()), 1023u);

    char small[8];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(frame.CopyLastError(small, 5), 0x500u);
    EXPECT_STREQ(small, "xxxx");
    EXPECT_EQ(small[5], '#');
}

TEST_F(RobotFrameTest, AnOperationThatThrowsStillEndsAndReports) {
    // An exception that left the thread would end the whole process. The frame has to store its
    // failure result instead and still send the end report, or a caller waiting for that report
    // would never hear of the end.
    EXPECT_EQ(frame.Start(caller.Robot(), 3, []() -> std::uint32_t { throw std::runtime_error("port"); }),
              WorkerStart::Started);
    frame.WaitForWorker();
    EXPECT_EQ(frame.GetLastRetVal(), RobotWorkerFrame::kFailedOperationResult);
    EXPECT_EQ(caller.Events().back(), (Event{2, -1, kFinished, 0, 0, 3}));
}

TEST_F(RobotFrameTest, EndReportMayStartTheNextWorker) {
    std::atomic<int> runs{0};
    std::function<std::uint32_t()> operation = [&] { return static_cast<std::uint32_t>(++runs); };
    caller.answer = [&](std::uint32_t kind, std::uint32_t) {
        // The next worker is started from inside the first one's end report, so the frame must
        // accept a start while that callback has not yet returned. The check for one run ends the
        // chain after the second worker.
        if (kind == kFinished && runs == 1) {
            EXPECT_EQ(frame.Start(caller.Robot(), 4, operation), WorkerStart::Started);
        }
        return 1u;
    };
    // The first worker's report starts the second, so the loop below spins until two operations
    // have begun and none is running. Only then is the stored result sure to be the second one's.
    ASSERT_EQ(frame.Start(caller.Robot(), 4, operation), WorkerStart::Started);
    while (runs < 2 || frame.IsRunning()) std::this_thread::yield();
    frame.WaitForWorker();
    EXPECT_EQ(frame.GetLastRetVal(), 2u);
    // Two workers, each with a start question and an end report.
    EXPECT_EQ(caller.Events().size(), 4u);
}

// Like the robot fixture, but for device 1 and burner 3, the two numbers each expected event here
// begins with.
struct DiscFrameTest : ::testing::Test {
    std::recursive_mutex unitLock;
    DiscWorkerFrame frame{unitLock, 1, 3};
    Recorder caller;
};

TEST_F(DiscFrameTest, EndReportCarriesTheResultAndItsAnswerIsStored) {
    // The job's forwarder answers the end report with the result the job keeps.
    caller.answer = [](std::uint32_t kind, std::uint32_t code) {
        return kind == kFinished ? JobBurnerResult(code) : 1u;
    };
    const std::uint32_t results[] = {0, 0x20000, 0x30000, 0x40000000, 0x70000, 0xF0000};
    for (std::uint32_t result : results) {
        ASSERT_EQ(frame.Start(caller.Disc(), 9, [result] { return result; }), WorkerStart::Started);
        frame.WaitForWorker();
        // Unlike the robot's, this end report carries the result as its code, and the answer to it
        // becomes the stored value. For 0x70000 the event holds 0x70000, the caller answers
        // 0x40000, and GetLastRetVal gives 0x40000.
        EXPECT_EQ(caller.Events().back(), (Event{1, 3, kFinished, result, 0, 9}));
        EXPECT_EQ(frame.GetLastRetVal(), JobBurnerResult(result)) << std::hex << result;
    }
    EXPECT_EQ(caller.Events().front(), (Event{1, 3, kStarting, 0, 0, 9}));
}

TEST_F(DiscFrameTest, WithoutARecordTheResultItselfIsStored) {
    ASSERT_EQ(frame.Start({}, 0, [] { return 0x70000u; }), WorkerStart::Started);
    frame.WaitForWorker();
    // With no callback there is no answer to store, so 0x70000 is not reduced to 0x40000.
    EXPECT_EQ(frame.GetLastRetVal(), 0x70000u);
}

TEST_F(DiscFrameTest, AnswerZeroToTheStartEventStartsNothing) {
    caller.answer = [](std::uint32_t kind, std::uint32_t) { return kind == kStarting ? 0u : 1u; };
    bool ran = false;
    EXPECT_EQ(frame.Start(caller.Disc(), 5,
                          [&] {
                              ran = true;
                              return 0u;
                          }),
              WorkerStart::Refused);
    frame.WaitForWorker();
    EXPECT_FALSE(ran);
    // An operation that never ran has no end to report, so the start question is the only event.
    EXPECT_EQ(caller.Events(), (std::vector<Event>{{1, 3, kStarting, 0, 0, 5}}));
}

// A job follows its worker through a busy flag that its forwarder sets on the start event
// and clears on the end report. A start that came between the end of one worker and its end
// report would have the new worker's flag cleared by the old report. The probe holds each
// end report open until another start event arrives (or 100 ms pass), so such a start gets
// every chance to slip in; the frame must keep it out.
struct RaceProbe {
    // The fields are atomic because the test's thread and the workers' threads both touch them.
    std::atomic<bool> busy{false};
    std::atomic<int> startEvents{0};
    std::atomic<int> endReports{0};

    std::uint32_t Event(std::uint32_t kind, std::uint32_t code) {
        if (kind == kStarting) {
            busy = true;
            ++startEvents;
        } else if (kind == kFinished) {
            // The count is taken before the wait, so only a start event that arrives during this
            // report can cut the wait short.
            const int seen = startEvents.load();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (startEvents.load() == seen && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            // Cleared after the wait on purpose: had a new worker slipped in meanwhile, this would
            // wipe the flag its start event had just set.
            busy = false;
            // Counted after the flag is cleared, so an operation that sees the new count also sees
            // the effect of that clearing.
            ++endReports;
            return JobBurnerResult(code);
        }
        return 1;
    }
    std::uint32_t OnRobot(std::int32_t, std::uint32_t kind, std::uint32_t code, std::uint32_t,
                          std::uintptr_t) {
        return Event(kind, code);
    }
    std::uint32_t OnDisc(std::int32_t, std::int32_t, std::uint32_t kind, std::uint32_t code, std::uint32_t,
                         std::uintptr_t) {
        return Event(kind, code);
    }
};

// Starts two workers back to back on one frame and checks that the second still finds its busy
// flag set. It is a template so that robot and burner frames, with their different records, go
// through the same steps.
template <class Frame, class Record>
void StartAgainAsTheWorkerEnds(Frame& frame, Record record, RaceProbe& probe) {
    std::atomic<int> operations{0};
    std::atomic<int> flagLost{0};
    auto operation = [&] {
        // The second worker looks once the first one's end report is through.
        const int index = operations++;
        while (probe.endReports.load() < index) std::this_thread::yield();
        // The first operation has index 0 and waits for nothing. The second waits for one end
        // report, so by now the old report has done whatever it does to the flag.
        if (!probe.busy.load()) ++flagLost;
        return 0u;
    };
    int started = 0;
    while (started < 2) {
        // Start is called again and again while the first worker runs and ends, to hit the moment
        // between its end and its report. Attempts that start nothing don't count, so the loop
        // leaves after two real workers.
        if (frame.Start(record, 0, operation) == WorkerStart::Started) ++started;
    }
    frame.WaitForWorker();
    EXPECT_EQ(operations.load(), 2);
    EXPECT_EQ(flagLost.load(), 0);
    // No start follows the second worker, so its end report leaves the flag clear.
    EXPECT_FALSE(probe.busy.load());
}

TEST(UnitWorkerFrames, NewWorkerKeepsItsBusyFlagWhenTheOldOneEnds) {
    UnitWorkerFrames unit(0);
    // Each frame gets its own probe, because the helper compares the number of end reports with
    // operation indexes that begin at 0.
    RaceProbe robot;
    RaceProbe burner;
    StartAgainAsTheWorkerEnds(unit.Robot(), MakeRobotCallback<&RaceProbe::OnRobot>(robot), robot);
    StartAgainAsTheWorkerEnds(unit.Burner(2), MakeDiscCallback<&RaceProbe::OnDisc>(burner), burner);
}

TEST(UnitWorkerFrames, FramesCarryTheUnitsIndexesAndRefuseBadBurners) {
    UnitWorkerFrames unit(4);
    EXPECT_EQ(unit.Device(), 4);
    for (std::int32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(unit.Burner(b).Device(), 4);
        EXPECT_EQ(unit.Burner(b).Burner(), b);
    }
    // Burners 0 to 3 exist. The two values just outside that range must throw and not reach past
    // the frames.
    EXPECT_THROW(unit.Burner(4), std::out_of_range);
    EXPECT_THROW(unit.Burner(-1), std::out_of_range);
    EXPECT_THROW(unit.BurnerBusy(4), std::out_of_range);
}

}  // namespace

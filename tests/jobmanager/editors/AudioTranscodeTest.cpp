/*
 * Runs the transcode dialog against a fake device library loaded into the test process. A press of
 * the dialog's button makes it call the library, whose handler stores the index, path, quality and
 * callback record of the start. The tests then send progress through that record from other
 * threads, and check which files start next, what the button reads and how many conversions are
 * active. The fake is reached through a second handle on the library the dialog uses, so both must
 * refer to the same loaded copy.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <mutex>
#include <thread>

#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/editors/AudioTranscodeDlg.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/jobmanager/editors/StoppedConversion.h"
#include "tests/jobmanager/fakedevicelib/FakeDeviceControl.h"
#include "tests/support/QtApp.h"

namespace brisquel::editors {
namespace {

using fakedevicelib::FakeCall;
using fakedevicelib::FindArg;

// The dialog over the fake library, which records each conversion start; the test then
// reports progress on the started conversions from threads of its own, as the library does.
struct TranscodeBench {
    // The field order matters, because the handler fills this with a brace list in the same order.
    struct Started {
        std::uint64_t index;
        std::string path;
        std::int64_t quality;
        RobotCallbackRecord record;
    };

    explicit TranscodeBench(int files) {
        brisquel::test::EnsureQtApp();
        // RTLD_NOLOAD loads nothing and finds just a library already in the process. The library
        // member is constructed before this body runs, so the handle leads to the copy the dialog
        // will call.
        handle = dlopen(FAKE_DEVICE_LIB, RTLD_NOW | RTLD_NOLOAD);
        fake = reinterpret_cast<fakedevicelib::FakeDeviceControl* (*)()>(
            dlsym(handle, "FakeDeviceLibControl"))();
        // The handler captures this and can run on another thread than the test's, hence the lock
        // around started.
        fake->SetHandler("dllProcessAudioFile", [this](const FakeCall& call) -> std::uint64_t {
            std::lock_guard lock(mutex);
            // Index, path and record are found by type, but the quality is taken by position, so a
            // change in the order of the call's arguments breaks it.
            started.push_back({*FindArg<std::uint64_t>(call), *FindArg<std::string>(call),
                               std::get<std::int64_t>(call.args[3]), *FindArg<RobotCallbackRecord>(call)});
            return 0;
        });
        std::vector<TRANSCODEFILEINFO> list;
        for (int index = 0; index < files; ++index) {
            const std::string name = std::string(1, 'f').append(std::to_string(index));
            list.push_back({name, std::string("/music/").append(name).append(".mp3")});
        }
        dialog = std::make_unique<AudioTranscodeDlg>(&library, &prompter, list);
    }
    // The order counts: the dialog goes while the fake still works, the fake is reset before the
    // members its handler uses are destroyed, and the handle is closed last because fake points
    // into the library.
    ~TranscodeBench() {
        dialog.reset();
        fake->Reset();
        dlclose(handle);
    }
    std::vector<std::uint64_t> StartedIndexes() {
        std::lock_guard lock(mutex);
        std::vector<std::uint64_t> indexes;
        for (const Started& start : started) indexes.push_back(start.index);
        return indexes;
    }
    // Here nth counts starts, not files: after a restart, file 0 of the second run can be start 1.
    // A start that has not happened makes at() throw.
    RobotCallbackRecord RecordOf(std::size_t nth) {
        std::lock_guard lock(mutex);
        return started.at(nth).record;
    }
    // One report from a library thread; its answer.
    static std::uint32_t Report(RobotCallbackRecord record, std::uint64_t index, std::uint32_t percent,
                                std::uint32_t kind = AudioTranscodeDlg::kAudioProgress) {
        // No test expects 99, so a callback that never answered shows up as a failure. The test's
        // thread is blocked in join until the callback returns, and the events waiting for the
        // dialog are handled after that.
        std::uint32_t answer = 99;
        std::thread([&] { answer = record.Call(0, kind, percent, 0, index); }).join();
        QCoreApplication::processEvents();
        return answer;
    }

    // Declared first and so destroyed last, after the dialog that was given its address.
    CRondelineDLL library{FAKE_DEVICE_LIB};
    void* handle = nullptr;
    fakedevicelib::FakeDeviceControl* fake = nullptr;
    std::mutex mutex;
    std::vector<Started> started;
    ui::ScriptedPrompter prompter;
    std::unique_ptr<AudioTranscodeDlg> dialog;
};

TEST(AudioTranscode, RunsUpToTheMaximumAndFeedsTheNext) {
    TranscodeBench bench(3);
    // A setting of 1 lets two conversions run at once, so files 0 and 1 start and file 2 waits.
    bench.dialog->SetProcesses(1);
    bench.dialog->SetQuality(4);
    bench.dialog->OnButton();
    EXPECT_EQ(bench.dialog->ButtonText(), "Stop");
    EXPECT_EQ(bench.StartedIndexes(), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(bench.started[1].path, "/music/f1.mp3");
    EXPECT_EQ(bench.started[1].quality, 4);

    EXPECT_EQ(TranscodeBench::Report(bench.RecordOf(0), 0, 40), 1u);
    EXPECT_EQ(bench.dialog->ProgressOf(0), 40);
    // The end of file 0 frees a place, which file 2 takes during this report.
    EXPECT_EQ(TranscodeBench::Report(bench.RecordOf(0), 0, 100), 1u);
    EXPECT_EQ(bench.StartedIndexes(), (std::vector<std::uint64_t>{0, 1, 2}));
    // The second pass's 100 for the same file neither starts nor counts anything.
    EXPECT_EQ(TranscodeBench::Report(bench.RecordOf(0), 0, 100), 1u);
    // No file is left to start, but file 2 still runs, so the button keeps reading Stop.
    EXPECT_EQ(TranscodeBench::Report(bench.RecordOf(1), 1, 100), 1u);
    EXPECT_EQ(bench.dialog->ButtonText(), "Stop");
    EXPECT_EQ(bench.StartedIndexes().size(), 3u);
    EXPECT_EQ(TranscodeBench::Report(bench.RecordOf(2), 2, 100), 1u);
    EXPECT_EQ(bench.dialog->ButtonText(), "Close");
    EXPECT_EQ(bench.dialog->Active(), 0);
    bench.dialog->OnButton();
    EXPECT_EQ(bench.dialog->result(), QDialog::Accepted);
}

TEST(AudioTranscode, MoreProcessesThanFilesStartsEveryFile) {
    TranscodeBench bench(2);
    bench.dialog->SetProcesses(7);
    bench.dialog->OnButton();
    EXPECT_EQ(bench.StartedIndexes(), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(bench.started[0].quality, 2);  // "Medium" unless chosen
    // Both conversions are ended here so that none is running when the bench is destroyed.
    TranscodeBench::Report(bench.RecordOf(0), 0, 100);
    TranscodeBench::Report(bench.RecordOf(1), 1, 100);
}

TEST(AudioTranscode, StopWaitsAndLateReportsDoNotCountANewRun) {
    TranscodeBench bench(2);
    bench.dialog->OnButton();
    ASSERT_EQ(bench.StartedIndexes(), (std::vector<std::uint64_t>{0}));
    const RobotCallbackRecord first = bench.RecordOf(0);
    std::uint32_t answer = 99;
    // The library ends the stopped conversion from its own thread.
    std::thread library([&] { answer = EndOnceStopped(first, 0); });
    bench.dialog->OnButton();  // Stop: returns once the conversion has ended
    library.join();
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(bench.dialog->Active(), 0);
    EXPECT_EQ(bench.dialog->ButtonText(), "Begin");
    // Stopping file 0 must not let file 1 start in its place.
    EXPECT_EQ(bench.StartedIndexes(), (std::vector<std::uint64_t>{0}));

    bench.dialog->OnButton();  // Begin again: the whole list from the first file
    EXPECT_EQ(bench.StartedIndexes(), (std::vector<std::uint64_t>{0, 0}));
    const RobotCallbackRecord second = bench.RecordOf(1);
    // Each run has its own callback object, which is how a report of the old run can be told from
    // one of the new.
    EXPECT_NE(second.object, first.object);
    // A late report of the stopped run is refused and counts nothing.
    EXPECT_EQ(TranscodeBench::Report(first, 0, 100), 0u);
    EXPECT_EQ(TranscodeBench::Report(first, 1, 100), 0u);
    EXPECT_EQ(bench.StartedIndexes().size(), 2u);
    EXPECT_EQ(TranscodeBench::Report(second, 0, 100), 1u);
    // One conversion runs at a time here, so the end of file 0 made file 1 the third start, number
    // 2.
    EXPECT_EQ(TranscodeBench::Report(bench.RecordOf(2), 1, 100), 1u);
    EXPECT_EQ(bench.dialog->ButtonText(), "Close");
}

TEST(AudioTranscode, CancelAndClosingWaitForRunningConversions) {
    TranscodeBench bench(1);
    bench.dialog->reject();  // Cancel before anything ran
    EXPECT_EQ(bench.dialog->result(), QDialog::Rejected);

    TranscodeBench running(2);
    running.dialog->SetProcesses(1);
    running.dialog->OnButton();
    std::vector<std::uint32_t> answers(2, 99);
    std::thread library([&] {
        // The conversions end one after the other, so close has to wait for the second as well as
        // the first. The answers are read after join.
        for (std::uint64_t index = 0; index < 2; ++index)
            answers[index] = EndOnceStopped(running.RecordOf(index), index);
    });
    running.dialog->show();
    running.dialog->close();
    EXPECT_EQ(running.dialog->Active(), 0);  // close returned only after both ends
    library.join();
    EXPECT_EQ(answers, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(running.dialog->result(), QDialog::Rejected);
}

TEST(AudioTranscode, UnexpectedEventKindIsReportedAndStopped) {
    TranscodeBench bench(1);
    bench.dialog->OnButton();
    // The answer 0 refuses the report, yet file 0 still counts as running: its later 100 is
    // accepted and brings the button to Close.
    EXPECT_EQ(TranscodeBench::Report(bench.RecordOf(0), 0, 5, 0x2), 0u);
    EXPECT_EQ(bench.prompter.MessageTexts(), (std::vector<std::string>{"System Error AudioTranscodeDlg"}));
    EXPECT_EQ(TranscodeBench::Report(bench.RecordOf(0), 0, 100), 1u);
    EXPECT_EQ(bench.dialog->ButtonText(), "Close");
}

}  // namespace
}  // namespace brisquel::editors

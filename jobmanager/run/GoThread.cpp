#include "jobmanager/run/GoThread.h"

#include <chrono>
#include <optional>
#include <string>

#include "common/Clock.h"
#include "common/TraceWriter.h"
#include "devicectl/exports/RunRefusal.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/projects/ProjectAtGo.h"
#include "jobmanager/run/EventSink.h"
#include "jobmanager/run/GoValidation.h"
#include "jobmanager/run/JobCall.h"
#include "jobmanager/run/LibraryTrackCheck.h"
#include "jobmanager/run/QueueRefresh.h"
#include "jobmanager/run/RunSettings.h"
#include "jobmanager/run/RunUi.h"
#include "jobmanager/run/SourceDriveInUse.h"
#include "jobmanager/run/UnitQueue.h"

namespace brisquel::jobmanager {
namespace {

enum class PassEnd { kNext, kEndRun };

// How often a disc-to-disc job that waits for the source drive looks whether it is free.
constexpr std::chrono::milliseconds kSourceDrivePoll{500};

// The source drive, held by this unit's job from its call to its end.
class SourceDriveHold {
public:
    SourceDriveHold(SourceDriveClaim& claim, int unit) : claim_(claim), unit_(unit) {}
    ~SourceDriveHold() { claim_.Release(unit_); }
    SourceDriveHold(const SourceDriveHold&) = delete;
    SourceDriveHold& operator=(const SourceDriveHold&) = delete;

private:
    SourceDriveClaim& claim_;
    const int unit_;
};

struct PassStart {
    enum Kind { kEndRun, kSkipped, kRefused, kRun } kind = kEndRun;
    JobRecord* record = nullptr;
    JobRecord copy;
    std::string refusal;  // kRefused: GO's words for the row
};

class GoRun {
public:
    GoRun(const RunEnvironment& env, RunFlags& flags, int unit, UnitQueue* queue, RunUi& ui)
        : env_(env), flags_(flags), unit_(unit), queue_(queue), ui_(ui) {}

    void Run() {
        if (env_.trace) env_.trace->Write("CSpindlecastDlg::RunGoThread");
        flags_.cancel[unit_] = 0;
        if (ResetMachine(0) == 0) {
            Message("Unable to reset unit!");
            return;
        }
        env_.dll.dllSetDriveSpeeds(unit_, 0, Speed("CDRead"), Speed("CDWrite"), Speed("AudioCDRead"),
                                   Speed("AudioCDWrite"), Speed("DVDRead"), Speed("DVDWrite"));
        if (!queue_) return;
        int passes = InvokeOnGui(env_.sink, [this] { return queue_->RowCount(); }).value_or(0);
        bool jobRan = false;
        for (int pass = 0; pass < passes; ++pass) {
            if (flags_.runState[unit_] == kRunIdle) {
                // Stopped before any job began (during GO's reset): the row that was to run
                // first ends as stopped with nothing made, as a row stopped before its first
                // disc would, not as if GO had never been pressed.
                if (!jobRan) StopFirstRow();
                break;
            }
            bool ran = false;
            if (RunPass(&ran) == PassEnd::kEndRun) break;
            jobRan = jobRan || ran;
        }
    }

private:
    // The unit's reset. Meanwhile the device callbacks know that the waits they are told of
    // are the reset's, which a run that ends still lets clear the unit.
    std::uint32_t ResetMachine(std::int32_t closeTray) {
        struct Resetting {
            std::atomic<std::int32_t>& flag;
            explicit Resetting(std::atomic<std::int32_t>& f) : flag(f) { flag = 1; }
            ~Resetting() { flag = 0; }
            Resetting(const Resetting&) = delete;
            Resetting& operator=(const Resetting&) = delete;
        } resetting(flags_.resetting[unit_]);
        return env_.dll.dllResetMachine(unit_, 0, closeTray, env_.callbacks.robot, env_.callbacks.disc);
    }

    std::uint32_t Speed(const char* name) const {
        return static_cast<std::uint32_t>(env_.settings.ReadInt(name, 0));
    }
    bool QueueMode() const { return env_.settings.ReadInt("Queue", 0) != 0; }

    void Message(std::string text) {
        RunUi& ui = ui_;
        env_.sink.Post([&ui, text = std::move(text)] { ui.ShowMessage(text); });
    }

    // Clears the Enable box when queueing is on and moves the row to the end. GUI thread.
    static void Rotate(UnitQueue& queue, int row, bool queueMode) {
        if (row < 0) return;
        if (queueMode) queue.SetCheck(row, false);
        queue.MoveRow(row, queue.RowCount() - 1);
    }

    // The first enabled row, which a Stop confirmed before any job began kept from running:
    // its record says stopped with nothing made (its count of copies never started is all of
    // them), and it ends as a row after its run does. GUI thread through the sink.
    void StopFirstRow() {
        const bool queueMode = QueueMode();
        InvokeOnGui(env_.sink, [&] {
            UnitQueue& queue = *queue_;
            for (int row = 0; row < queue.RowCount(); ++row) {
                JobRecord* record = queue.GetRowData(row);
                if (!record || !queue.GetCheck(row)) continue;
                record->FailedDiscs = 0;
                record->RunRefusal = 0;
                record->SourceRefusal.clear();
                record->StoppedMade = 0;
                record->StoppedUnmade = 0;
                record->StoppedUnmadeToEject = false;
                Rotate(queue, row, queueMode);
                ShowResult(queue, record, false);
                return;
            }
        });
    }

    PassEnd RunPass(bool* jobRan) {
        const bool queueMode = QueueMode();
        std::optional<PassStart> start = InvokeOnGui(env_.sink, [this, queueMode] {
            PassStart s;
            UnitQueue& queue = *queue_;
            s.record = queue.RowCount() > 0 ? queue.GetRowData(0) : nullptr;
            if (!s.record) return s;
            if (!queue.GetCheck(0)) {
                Rotate(queue, 0, queueMode);
                s.kind = PassStart::kSkipped;
                return s;
            }
            // A row GO did not read as it is now (ticked, or its kind or file changed, after
            // GO) is checked and read here, as GO would have: refused with GO's words, before
            // anything of it moves, it ends the run; read, every disc of it is made from this
            // reading. A row GO read keeps GO's reading.
            if (!ReadAsItIs(*s.record)) {
                if (auto refused = CheckAndReadRow(*s.record, queueMode, LibraryTrackCheck(env_.dll))) {
                    s.kind = PassStart::kRefused;
                    s.refusal = std::move(*refused);
                    return s;
                }
            }
            queue.SetRunningRecord(s.record);
            s.copy = *s.record;
            s.copy.FailedDiscs = 0;
            s.copy.RunRefusal = 0;
            s.copy.SourceRefusal.clear();
            s.copy.StoppedMade = -1;
            s.copy.StoppedUnmade = 0;
            s.copy.StoppedUnmadeToEject = false;
            s.copy.JobMode = RunJobMode(s.copy);
            if (!s.copy.UntilEmpty) queue.SetProgress(0);
            s.kind = PassStart::kRun;
            return s;
        });
        if (!start || start->kind == PassStart::kEndRun) return PassEnd::kEndRun;
        if (start->kind == PassStart::kSkipped) return PassEnd::kNext;
        if (start->kind == PassStart::kRefused) {
            Message(std::move(start->refusal));
            return PassEnd::kEndRun;
        }
        *jobRan = true;
        return RunJob(start->record, start->copy);
    }

    PassEnd RunJob(JobRecord* record, JobRecord& job) {
        // An audio or mixed job burns its album as GO (or the row's start) read it, never the
        // project file as it is now: a project edited since (a track removed or moved, its
        // CD-Text changed) changes none of the job's discs. A job with an empty project path
        // passed the check unread and has no album to burn.
        job.Project = nullptr;
        if (job.JobMode == kJobAudioBurn || job.JobMode == kJobMixedBurn) {
            const bool audio = job.JobMode == kJobAudioBurn;
            const ProjectAtGo* read = job.ProjectReadAtGo.get();
            if (!read || !read->Complete() ||
                !read->Of(audio ? ProjectAtGo::Kind::kAudio : ProjectAtGo::Kind::kMixed,
                          audio ? job.AudioProject : job.MixedProject)) {
                Message(audio ? "Audio Project File is Invalid." : "Mixed Project File is Invalid.");
                return EndAtRow(record, job);
            }
            job.Project = &read->Album();
        }

        SourceDriveHold sourceDrive(flags_.sourceDrive, unit_);
        if (job.JobMode == kJobDiscToDisc && !WaitForSourceDrive(record, job)) return EndAtRow(record, job);

        const auto bufferSize = static_cast<std::uint32_t>(env_.settings.ReadInt("BufferSize", 160));
        JobCallResult call = CallJobFunction(env_, unit_, job, bufferSize);
        job.Project = nullptr;

        bool endRun = false;
        if (!call.called) {
            // An unknown kind of job ran nothing: it must not read as finished.
            job.FailedDiscs = -1;
        } else if (call.result == 0) {
            if (ResetMachine(1) == 0) {
                Message("Unable to clear canceled job!");
                return EndAtRow(record, job);
            }
            job.FailedDiscs = -1;
        } else if (call.result == kLinkLost) {
            // The unit is gone: the job did not finish and nothing more can run.
            job.FailedDiscs = -1;
            endRun = true;
        }

        const bool queueMode = QueueMode();
        const bool refused = rondelinectrl::IsPrinterRefusal(job.RunRefusal);
        const bool ran = InvokeOnGui(env_.sink, [&] {
                             UnitQueue& queue = *queue_;
                             int row = FindRowOf(queue, record);
                             if (row >= 0) {
                                 record->FailedDiscs = job.FailedDiscs;
                                 record->RunRefusal = job.RunRefusal;
                                 record->SourceRefusal = job.SourceRefusal;
                                 record->StoppedMade = job.StoppedMade;
                                 record->StoppedUnmade = job.StoppedUnmade;
                                 record->StoppedUnmadeToEject = job.StoppedUnmadeToEject;
                                 if (!job.UntilEmpty) queue.RemoveProgress(row);
                             }
                             queue.SetRunningRecord(nullptr);
                             // A run its printer was refused to did nothing: its row stays
                             // enabled, so that GO again (as its advice says) runs it.
                             if (!endRun) Rotate(queue, row, queueMode && !refused);
                             ShowResult(queue, record, queueMode && refused);
                         }).has_value();
        // Without the queue on screen (wizard mode) no row shows why the printer was refused
        // to the run: a box says it, and what to do.
        if (ran && !queueMode && refused) Message(RefusedRunMessage(job.RunRefusal));
        return ran && !endRun ? PassEnd::kNext : PassEnd::kEndRun;
    }

    // The row's Status cell after its run, as a refresh of the row shows it: "Ready" while its
    // Enable box is ticked, else the result ("Finished", "Finished, 2 discs failed",
    // "Canceled"); a run its printer was refused to (`refused`, in queue mode) says why and
    // what to do with its box still ticked. GUI thread.
    static void ShowResult(UnitQueue& queue, const JobRecord* record, bool refused) {
        const int row = FindRowOf(queue, record);
        if (row < 0) return;
        const bool ready = queue.GetCheck(row) && !refused;
        queue.SetCell(row, kColumnStatus, StatusText(*record, ready), kCellBlack, kCellWhite);
    }

    // Takes the source drive for the job. Another unit's job holds it when a row was enabled
    // after GO's check, or both units passed GO before either job started: the job then waits
    // for it with the reason in its row's Status cell and the event log, and runs once the
    // drive is free. False when the run was stopped meanwhile (the job did not run).
    bool WaitForSourceDrive(JobRecord* record, const JobRecord& job) {
        std::optional<SourceDriveClaim::Holder> holder = flags_.sourceDrive.TryClaim(unit_, job.SourceDrive);
        if (!holder) return true;
        InvokeOnGui(env_.sink, [&] {
            const std::string text = SourceDriveInUseText(ui_, *holder);
            if (env_.callbacks.logEvent)
                env_.callbacks.logEvent(unit_, "The disc-to-disc job waits: " + text + ".");
            UnitQueue& queue = *queue_;
            const int row = FindRowOf(queue, record);
            if (row >= 0) {
                queue.RemoveProgress(row);
                queue.SetCell(row, kColumnStatus, "Waiting: " + text, kCellRed, kCellWhite);
            }
        });
        while ((holder = flags_.sourceDrive.TryClaim(unit_, job.SourceDrive))) {
            if (flags_.runState[unit_] == kRunIdle || flags_.cancel[unit_] != 0) {
                InvokeOnGui(env_.sink, [&] {
                    UnitQueue& queue = *queue_;
                    const int row = FindRowOf(queue, record);
                    if (row >= 0)
                        queue.SetCell(row, kColumnStatus, StatusText(*record, queue.GetCheck(row)),
                                      kCellBlack, kCellWhite);
                });
                return false;
            }
            env_.clock.SleepFor(kSourceDrivePoll);
        }
        if (!job.UntilEmpty) {
            InvokeOnGui(env_.sink, [&] {
                if (const int row = FindRowOf(*queue_, record); row >= 0) queue_->SetProgress(row);
            });
        }
        return true;
    }

    // Ends the run at the running row: it keeps its place, its record and its count, and
    // loses its progress bar and running mark.
    PassEnd EndAtRow(JobRecord* record, const JobRecord& job) {
        InvokeOnGui(env_.sink, [&] {
            UnitQueue& queue = *queue_;
            int row = FindRowOf(queue, record);
            if (row >= 0 && !job.UntilEmpty) queue.RemoveProgress(row);
            queue.SetRunningRecord(nullptr);
        });
        return PassEnd::kEndRun;
    }

    const RunEnvironment& env_;
    RunFlags& flags_;
    const int unit_;
    UnitQueue* const queue_;
    RunUi& ui_;
};

}  // namespace

void RunGoThread(const RunEnvironment& env, RunFlags& flags, int unit, UnitQueue* queue, RunUi& ui) {
    GoRun(env, flags, unit, queue, ui).Run();
}

}  // namespace brisquel::jobmanager

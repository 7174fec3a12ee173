#include <mutex>
#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/RunRefusal.h"
#include "jobmanager/callbacks/DeviceCallbacks.h"
#include "jobmanager/callbacks/ProgressTexts.h"
#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/projects/SourcesAtGo.h"
#include "platform/burnkit/SourceIdentity.h"

namespace brisquel::jobmanager {

namespace Kind = rondelinectrl::DiscEventKind;
using ui::PromptButtons;

namespace {

constexpr int kDrivePosTarget = 2;
constexpr int kDriveTextTarget = 3;

}  // namespace

// Drive bars show only the shown unit and the external drive; the check is made when the
// update reaches the GUI, so a unit switched to in between shows its own bars.
void DeviceCallbacks::DriveText(int device, int burner, std::string text) {
    CallbackUi* ui = &ui_;
    progress_.Put({kDriveTextTarget, device, burner, 0}, [ui, device, burner, text = std::move(text)] {
        if (device == kExternalDrive || device == ui->ActiveUnit()) ui->SetDriveProgressText(burner, text);
    });
}

void DeviceCallbacks::DrivePos(int device, int burner, int percent) {
    CallbackUi* ui = &ui_;
    progress_.Put({kDrivePosTarget, device, burner, 0}, [ui, device, burner, percent] {
        if (device == kExternalDrive || device == ui->ActiveUnit()) ui->SetDriveProgressPos(burner, percent);
    });
}

std::uint32_t DeviceCallbacks::DoDiscProgress(std::int32_t device, std::int32_t burner, std::uint32_t kind,
                                              std::uint32_t code, std::uint32_t value,
                                              std::uintptr_t context) {
    if (abandoned_.load()) return 0;
    Trace("DoDiscProgress", device, burner, kind, code, value);
    // Every table below has six devices of four burners; other indexes have no state.
    if (device < 0 || device >= kCancelSlots || burner < 0 || burner >= rondelinectrl::kBurnersPerUnit)
        return 1;
    auto* job = reinterpret_cast<JobRecord*>(context);
    Burner& counters = burners_[static_cast<std::size_t>(device)][static_cast<std::size_t>(burner)];
    const std::uint32_t goOn = GoOn(device);

    switch (kind) {
        case Kind::ReadProgress:
        case Kind::WriteProgress:
        case Kind::VerifyProgress:
        case Kind::PadProgress:
            DrivePos(device, burner, static_cast<int>(code));
            DriveText(
                device, burner,
                DiscProgressText(kind, code, value, counters.TrackCount.load(), counters.CurrentTrack.load(),
                                 counters.SectionCount.load(), counters.CurrentSection.load()));
            return goOn;
        case Kind::TrackProgress:
            counters.TrackCount.store(code);
            counters.CurrentTrack.store(value);
            return goOn;
        case Kind::SectionProgress:
            counters.SectionCount.store(code);
            counters.CurrentSection.store(value);
            return goOn;
        case Kind::SlowStep: {
            std::lock_guard lock(driveWaitMutex_[static_cast<std::size_t>(device)]);
            Wait& wait = driveWaits_[static_cast<std::size_t>(device)];
            if (code == 3 && GiveUpWait(device, value)) return EndWait(WaitOwner::kDrive, device, wait);
            return WaitStep(WaitOwner::kDrive, device, wait, code, value);
        }
        case Kind::FillDataTree:
            return BuildDataImage(device, burner, code, job);
        case Kind::DataBurnStarting:
            return ImageTrackList(device, burner, job);
        case Kind::AudioBurnStarting:
        case Kind::MixedBurnStarting:
            return AlbumTrackList(device, burner, job);
        case Kind::SourcesBeforeBlank:
            return SourcesBeforeBlank(device, job);
        case Kind::SourceBytesRefused:
            // The library's words for the file its run ended at, found by its path's number
            // among GO's record: the row names it as the record's own refusals are named.
            if (job && job->SourceRefusal.empty()) {
                const std::string_view why = burnkit::BytesRefusalWords(code);
                for (const auto* record : {job->DataSourcesAtGo.get(), job->TrackSourcesAtGo.get()}) {
                    const std::string path = record ? record->PathTagged(value) : std::string();
                    if (why.empty() || path.empty()) continue;
                    job->SourceRefusal = burnkit::ChangedSinceTheJobStarted(why, path);
                    break;
                }
            }
            return goOn;
        case Kind::JobCompleted:
            if (job) {
                job->FailedDiscs = static_cast<std::int32_t>(code);
                // A run the library ended at a refusal every further blank would meet, or at its
                // printer refused to it: the row says why.
                job->RunRefusal = rondelinectrl::IsRunRefusal(value) ? value : 0;
                // A source the library found changed or unreadable: the row names the file, as
                // GO's record of the sources finds it now.
                if (value == rondelinectrl::BurnerCode::ReadFilesFailed && job->SourceRefusal.empty())
                    job->SourceRefusal = SourceChangedSinceGo(*job);
            }
            return goOn;
        case Kind::RunStopped:
            if (job) {
                job->StoppedMade = static_cast<std::int32_t>(code);
                job->StoppedUnmade = static_cast<std::int32_t>(value & 0xFFFF);
                job->StoppedUnmadeToEject = (value & Kind::RunStoppedToEject) != 0;
            }
            return goOn;
        case Kind::AutoInsertTrayClosed:
            return ExternalCommand(device, burner, job);
        case Kind::InsertSourceDisc:
            Ask("Insert Source disc into drive", PromptButtons::Ok);
            return goOn;
        case Kind::WorkerBegins:
            counters.TrackCount.store(0);
            counters.CurrentTrack.store(0);
            counters.SectionCount.store(0);
            counters.CurrentSection.store(0);
            return goOn;
        case Kind::WorkerEnds:
            DrivePos(device, burner, 0);
            DriveText(device, burner, "");
            return goOn;
        case Kind::WorkerStarting:
            discWorkerBusy_.store(1);
            return goOn;
        case Kind::WorkerFinished:
            discWorkerBusy_.store(0);
            return rondelinectrl::JobBurnerResult(code);
        default:
            break;
    }
    if (const std::optional<std::string> phase = DiscPhaseText(kind, code, value)) {
        if (kind == Kind::DiscFinished) DrivePos(device, burner, 0);
        DriveText(device, burner, *phase);
    }
    return goOn;
}

}  // namespace brisquel::jobmanager

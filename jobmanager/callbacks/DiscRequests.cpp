// The library's requests during a burn: the data image from the job's file tree, the track
// list of an image burn, and the track list with CD-Text of an audio or mixed burn.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/EventLog.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/binding/DllTreeFunctions.h"
#include "jobmanager/callbacks/DeviceCallbacks.h"
#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/jobs/SourceCheckedTree.h"
#include "jobmanager/jobs/TreeReadChildren.h"
#include "jobmanager/projects/AudioAlbum.h"
#include "jobmanager/projects/LineReader.h"
#include "jobmanager/projects/ProjectAtGo.h"

namespace brisquel::jobmanager {
namespace {

void SetTrack(CRondelineDLL& dll, int device, int burner, const std::string& file, const std::string& artist,
              const std::string& title, int track, int mode, int session, std::uint64_t sizeBytes) {
    dll.dllSetTrackInfo(device, burner, file.c_str(), artist.c_str(), title.c_str(), track, mode, session,
                        static_cast<std::uint32_t>(sizeBytes & 0xFFFFFFFFu),
                        static_cast<std::uint32_t>(sizeBytes >> 32));
}

}  // namespace

std::uint32_t DeviceCallbacks::BuildDataImage(int device, int burner, std::uint32_t code,
                                              const JobRecord* job) {
    if (job == nullptr) return 0;
    ProjectAtGo::Kind kind = ProjectAtGo::Kind::kData;
    const std::string* treeFile = nullptr;
    if (job->JobMode == kJobDataProjectBurn) {
        treeFile = &job->BurnFile;
    } else if (job->JobMode == kJobMixedBurn) {
        kind = ProjectAtGo::Kind::kMixed;
        treeFile = &job->MixedProject;
    } else {
        return 0;
    }
    // The tree as the project said when it was read (at GO, or at the start of a row ticked
    // after GO): the project is not read again, so an entry added, removed or pointed at
    // another file since changes none of the job's discs. The go thread reads every job before
    // it runs; a job without a reading of this project has no tree to burn: its disc is
    // refused, and the row and the event log say why.
    const ProjectAtGo* read = job->ProjectReadAtGo.get();
    if (!read || !read->Of(kind, *treeFile)) {
        NoteSourceRefusal(device, *job,
                          *treeFile + " was not read before its job started: press GO to run the job.");
        return 0;
    }
    const std::string& bytes = read->Text();
    LineReader reader(bytes);
    if (reader.ReadLine() != "ROOT") return 0;
    const std::optional<std::string> label = reader.ReadLine();
    if (!label) return 0;
    DllTreeFunctions tree(dll_);
    if (job->DataSourcesAtGo) {
        // A file changed since GO would go onto this disc and every later one, and the library
        // would take it as the job's source: the disc's tree is refused, which ends the run
        // with the files unreadable as the job took them.
        SourceCheckedTree checked(tree, *job->DataSourcesAtGo);
        if (!TreeReadChildren(checked, device, burner, reader, 0)) {
            if (!checked.Refusal().empty()) NoteSourceRefusal(device, *job, checked.Refusal());
            return 0;
        }
    } else if (!TreeReadChildren(tree, device, burner, reader, 0)) {
        return 0;
    }
    if (dll_.dllTreeBuildImage(device, burner, label->c_str(), "Trundlebay.exe", "Trundlebay.exe", code) ==
        0) {
        return 0;
    }
    return GoOn(device);
}

void DeviceCallbacks::LogEvent(int device, std::string_view text) {
    if (options_.eventLogFolder.empty()) return;
    std::string unitName;
    CallbackUi* ui = &ui_;
    if (device != EventLog::kExternalDrive)
        ui_.Invoke([ui, device, &unitName] { unitName = ui->UnitPrinterName(device); });
    EventLog(options_.eventLogFolder, [&unitName](int) { return unitName; }).Write(device, text);
}

void DeviceCallbacks::NoteSourceRefusal(int device, const JobRecord& job, const std::string& refusal) {
    LogEvent(device, refusal);
    // The job record is the go thread's copy, which the run's events reach one at a time.
    auto& row = const_cast<JobRecord&>(job);
    if (row.SourceRefusal.empty()) row.SourceRefusal = refusal;
}

// The run's track files held against the job's record made at GO, the first changed one
// logged and kept for the row; empty when all are as GO found them (or there is no record).
// The table is filled all the same: a refused question would end the run as a failed job
// ("Canceled"), while the library's own record of these files, taken as its run started and
// held against GO's before its first blank (SourcesBeforeBlank), refuses the burn as a source
// that cannot be read, before a byte is written, and ends the run saying so.
std::string DeviceCallbacks::TrackChangedSinceGo(int device, const JobRecord& job,
                                                 const std::vector<std::string>& files) {
    if (!job.TrackSourcesAtGo) return {};
    for (const std::string& file : files) {
        std::string change = job.TrackSourcesAtGo->Change(file);
        if (change.empty()) continue;
        NoteSourceRefusal(device, job, change);
        return change;
    }
    return {};
}

std::string DeviceCallbacks::SourceChangedSinceGo(const JobRecord& job) {
    for (const auto* record : {job.TrackSourcesAtGo.get(), job.DataSourcesAtGo.get()}) {
        if (!record) continue;
        if (std::string change = record->FirstChange(); !change.empty()) return change;
    }
    return {};
}

std::uint32_t DeviceCallbacks::SourcesBeforeBlank(int device, const JobRecord* job) {
    namespace Answer = rondelinectrl::CallbackAnswer;
    if (job == nullptr) return Answer::Yes;
    const std::string change = SourceChangedSinceGo(*job);
    if (change.empty()) return Answer::Yes;
    NoteSourceRefusal(device, *job, change);
    return Answer::No;
}

std::uint32_t DeviceCallbacks::ImageTrackList(int device, int burner, const JobRecord* job) {
    if (job == nullptr) return 0;
    TrackChangedSinceGo(device, *job, {job->BurnFile});
    const int mode = job->CdromXa != 0 ? 2 : 1;
    // The file must exist and be readable; its size is taken from the open file.
    std::ifstream file(job->BurnFile, std::ios::binary | std::ios::ate);
    std::error_code error;
    if (!file || !std::filesystem::is_regular_file(job->BurnFile, error)) return 0;
    const auto size = static_cast<std::uint64_t>(file.tellg());
    file.close();
    SetTrack(dll_, device, burner, "", "", "", 0, 0, 0, 0);
    SetTrack(dll_, device, burner, job->BurnFile, "", "", 1, mode, 1, size);
    SetTrack(dll_, device, burner, "", "", "", 2, 0, 0, 0);
    return GoOn(device);
}

std::uint32_t DeviceCallbacks::AlbumTrackList(int device, int burner, const JobRecord* job) {
    // Without a loaded project there is nothing to describe; the burn fails instead of
    // going on with an empty table.
    if (job == nullptr || job->Project == nullptr) return 0;
    const AudioAlbum& album = *job->Project;
    const int count = album.GetTrackCount();
    // GO refuses such a project; one changed since is refused here, with the reason.
    const int most = job->JobMode == kJobMixedBurn ? kMaxMixedCdAudioTracks : kMaxAudioCdTracks;
    if (count > most) {
        Ask("The project has " + std::to_string(count) + " audio tracks: " +
                (job->JobMode == kJobMixedBurn ? "a mixed CD holds at most 98 beside its data track."
                                               : "a CD holds at most 99."),
            ui::PromptButtons::Ok);
        return 0;
    }
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) files.push_back(album.GetTrackPath(i));
    TrackChangedSinceGo(device, *job, files);
    SetTrack(dll_, device, burner, "", album.GetAlbumAuthor(), album.GetAlbumTitle(), 0, 0, 0, 0);
    for (int i = 0; i < count; ++i) {
        // The project keeps a track's size in kilobytes; the library wants the bytes of the
        // track's 2048-byte sectors as 2352-byte audio sectors would count them.
        const std::uint64_t bytes = album.GetTrackSize(i) * 1024 * 2048 / 2352;
        SetTrack(dll_, device, burner, album.GetTrackPath(i), album.GetTrackAuthor(i), album.GetTrackTitle(i),
                 i + 1, 0, 1, bytes);
    }
    SetTrack(dll_, device, burner, "", "", "", count + 1, 0, 0, 0);
    return GoOn(device);
}

}  // namespace brisquel::jobmanager

#include "jobmanager/run/GoValidation.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "jobmanager/projects/ProjectAtGo.h"
#include "jobmanager/projects/ProjectSources.h"
#include "jobmanager/projects/SourcesAtGo.h"
#include "jobmanager/run/FileChecks.h"
#include "jobmanager/run/QueueRefresh.h"
#include "jobmanager/run/SourceRefusals.h"
#include "jobmanager/run/UnitQueue.h"
#include "platform/burnkit/SourceIdentity.h"

namespace brisquel::jobmanager {
namespace {

const char* Pick(bool queueMode, const char* queueText, const char* singleText) {
    return queueMode ? queueText : singleText;
}

std::optional<std::string> TooManyTracks(const JobRecord& job, const AudioAlbum& album, bool queueMode) {
    const bool mixed = job.JobMode == kJobMixedBurn;
    const int most = mixed ? kMaxMixedCdAudioTracks : kMaxAudioCdTracks;
    if (album.GetTrackCount() <= most) return std::nullopt;
    return std::string(Pick(queueMode, "One of the selected jobs has ", "The job has ")) +
           std::to_string(album.GetTrackCount()) + " audio tracks: " +
           (mixed ? "a mixed CD holds at most 98 beside its data track." : "a CD holds at most 99.");
}

// Each track as the burner will take it: CD audio as it is, and long enough for a CD. The
// advice is what the project editor can do with the file.
std::optional<std::string> TrackNotForCd(const AudioAlbum& album, bool queueMode,
                                         const AudioTrackCheck& tracks) {
    using Kind = AudioTrackFile::Kind;
    for (const TRACKINFO& track : album.Tracks()) {
        const AudioTrackFile file = tracks(track.path);
        if (file.kind == Kind::kUnreadable)
            return std::string(
                       Pick(queueMode, "One of the selected jobs has a track", "The job has a track")) +
                   " that is not a supported audio format:\r\n" + track.path +
                   "\r\nThe project editor cannot read it either: remove it from the project.";
        if (file.kind == Kind::kNeedsConversion)
            return std::string(Pick(queueMode, "One of the selected jobs has a track that is not CD audio",
                                    "The job has a track that is not CD audio")) +
                   " (44.1 kHz, 16-bit stereo PCM):\r\n" + track.path +
                   "\r\nRemove it from the project and add it again: the project editor converts it "
                   "when it saves the project.";
        if (file.cdAudioBytes < kShortestCdTrackBytes)
            return std::string(Pick(queueMode, "One of the selected jobs has a track shorter than 4 seconds",
                                    "The job has a track shorter than 4 seconds")) +
                   ", the shortest a CD track plays:\r\n" + track.path;
    }
    return std::nullopt;
}

// The job's kind as it runs and what its file field holds for that kind; a folder's trailing
// separator, which the checks add, does not count.
JobCheckedAs CheckedAsNow(const JobRecord& job) {
    JobCheckedAs now{RunJobMode(job), {}};
    switch (now.mode) {
        case kJobDataBurn:
        case kJobDataProjectBurn:
            now.source = job.BurnFile;
            break;
        case kJobAudioBurn:
            now.source = job.AudioProject;
            break;
        case kJobMixedBurn:
            now.source = job.MixedProject;
            break;
        case kJobDvdVideoBurn:
            now.source = job.VideoTsFolder;
            break;
        case kJobDiscToImage:
        case kJobDiscToDisc:
        case kJobStreaming:
            now.source = job.ImageFolder;
            break;
        case kJobAutoInsert:
            now.source = job.ExternalCommand;
            break;
        default:
            break;
    }
    while (now.source.size() > 1 && (now.source.back() == '/' || now.source.back() == '\\'))
        now.source.pop_back();
    return now;
}

void ForgetReadings(JobRecord& job) {
    job.CheckedAs.reset();
    job.DataSourcesAtGo.reset();
    job.ProjectReadAtGo.reset();
    job.TrackSourcesAtGo.reset();
}

std::optional<std::string> CheckRow(JobRecord& job, bool queueMode, const AudioTrackCheck& tracks) {
    // The job's project, read here once: every check below and every disc of the job work
    // from this reading, never from the file again.
    std::optional<ProjectAtGo> read;
    switch (job.JobMode) {
        case kJobDataBurn:
        case kJobDataProjectBurn:
            if (!job.BurnFile.empty()) {
                const bool project = RunJobMode(job) == kJobDataProjectBurn;
                if (project) job.JobMode = kJobDataProjectBurn;
                // Only a project is read: a disc image (often gigabytes) only has to open. One
                // that is there but cannot be burned (a pipe, a device, a file that cannot be
                // read) is named with the reason; a folder is no file at all, said as before.
                std::error_code notFolder;
                if (!project && !std::filesystem::is_directory(job.BurnFile, notFolder)) {
                    const burnkit::SourceLook look = burnkit::LookAtSource(job.BurnFile, true);
                    if (look.outcome == burnkit::SourceLook::Outcome::kNotRegular ||
                        look.outcome == burnkit::SourceLook::Outcome::kUnreadable)
                        return std::string(
                                   Pick(queueMode,
                                        "One of the selected jobs has a source that cannot be burned:\r\n",
                                        "The job has a source that cannot be burned:\r\n")) +
                               look.Refusal(job.BurnFile);
                }
                if (project) read = ProjectAtGo::Read(ProjectAtGo::Kind::kData, job.BurnFile);
                const bool readable = project ? read.has_value() : IsReadableFile(job.BurnFile);
                if (!readable)
                    return Pick(queueMode, "One of the selected Data Burn Project Files is invalid.",
                                "The Data Burn Project File is invalid.");
            }
            break;
        case kJobAudioBurn:
            if (job.AudioProject.empty()) break;
            read = ProjectAtGo::Read(ProjectAtGo::Kind::kAudio, job.AudioProject);
            if (!read || !read->Complete())
                return Pick(queueMode, "One of the selected Audio Burn Project Files is invalid.",
                            "The Audio Burn Project File is invalid.");
            break;
        case kJobMixedBurn:
            if (job.MixedProject.empty()) break;
            read = ProjectAtGo::Read(ProjectAtGo::Kind::kMixed, job.MixedProject);
            if (!read || !read->Complete())
                return Pick(queueMode, "One of the selected Mixed Burn Project Files is invalid.",
                            "The Mixed Burn Project File is invalid.");
            break;
        case kJobDvdVideoBurn:
            if (job.VideoTsFolder.empty() || !IsReadableFolder(job.VideoTsFolder))
                return std::string("One of the selected DVDVideo burn jobs is invalid.");
            break;
        case kJobDiscToImage:
            if (job.ImageFolder.empty())
                return std::string("One of the selected Disc to Image jobs is invalid.");
            if (!IsValidFolder(job.ImageFolder))
                return std::string("One of the selected Disc to Image job folders is invalid.");
            break;
        case kJobAutoInsert:
            // The command is typed into the job panel and kept with the row, but job and queue
            // files do not hold it: a row loaded from one would close each disc into the
            // burner and wait there for nothing.
            if (job.ExternalCommand.find_first_not_of(" \t") == std::string::npos)
                return std::string(Pick(queueMode,
                                        "One of the selected Auto Insert jobs has no command to run.",
                                        "The Auto Insert job has no command to run.")) +
                       "\r\nJob and queue files do not keep it: enter the command in the job's File "
                       "field (or Select File...) before GO.";
            break;
        case kJobDiscToDisc:
        case kJobStreaming:
            if (!job.ImageFolder.empty() && !IsValidFolder(job.ImageFolder))
                return std::string("One of the selected Disc to Image job folders is invalid.");
            break;
        default:
            break;
    }
    // An empty audio or mixed project path passes here: the go thread refuses the job, which
    // has no reading of GO.
    const AudioAlbum* album = read && read->kind() != ProjectAtGo::Kind::kData ? &read->Album() : nullptr;
    if (album) {
        if (auto message = TooManyTracks(job, *album, queueMode)) return message;
    }
    if (read) {
        // Before the missing files: a pipe or a device in a file's place is there, only it is
        // no file to burn.
        if (auto refused = UnusableSource(*read, queueMode)) return refused;
        if (const auto missing = FirstMissingSource(*read)) {
            job.Invalid = 1;
            return std::string(Pick(queueMode,
                                    "One of the selected jobs names a file that does not exist:\r\n",
                                    "The job names a file that does not exist:\r\n")) +
                   *missing;
        }
    }
    if (album) {
        if (auto message = TrackNotForCd(*album, queueMode, tracks)) return message;
    }
    // The row's flag is as its last refresh found it: a file restored since then would keep
    // the row from running, so a flagged row is checked again as it stands now. The check runs
    // on a copy: GO changes nothing else in the row here.
    if (job.Invalid) {
        JobRecord now = job;
        UpdateQueue(0, &now, true, false, nullptr, read ? &*read : nullptr);
        job.Invalid = now.Invalid;
    }
    if (job.Invalid)
        return Pick(queueMode, "One of the selected jobs is invalid.", "The current jobs is invalid.");
    // The job's data tree and files as GO finds them, kept to the job's end: every disc's tree
    // is made from the project's text read here, and held against these files. A file that
    // cannot be taken (opened and read as the burn would) is refused now, before anything moves.
    const auto cannotBeBurned = [queueMode](const std::string& refusal) {
        return std::string(Pick(queueMode, "One of the selected jobs has a source that cannot be burned:\r\n",
                                "The job has a source that cannot be burned:\r\n")) +
               refusal;
    };
    if (read && read->kind() != ProjectAtGo::Kind::kAudio) {
        std::string refusal;
        std::optional<SourcesAtGo> sources = SourcesAtGo::OfDataTree(read->Tree(), &refusal);
        if (!sources) return cannotBeBurned(refusal);
        job.DataSourcesAtGo = std::make_shared<const SourcesAtGo>(std::move(*sources));
    }
    // And its image or tracks, which the library takes only as the run starts, after the unit's
    // reset: a file changed in between would otherwise go onto every disc as it is then.
    if (album || (job.JobMode == kJobDataBurn && !job.BurnFile.empty())) {
        SourcesAtGo tracks;
        if (album) {
            for (const TRACKINFO& track : album->Tracks())
                if (std::string refusal = tracks.Take(track.path); !refusal.empty())
                    return cannotBeBurned(refusal);
        } else if (std::string refusal = tracks.Take(job.BurnFile); !refusal.empty()) {
            return cannotBeBurned(refusal);
        }
        job.TrackSourcesAtGo = std::make_shared<const SourcesAtGo>(std::move(tracks));
    }
    if (read) job.ProjectReadAtGo = std::make_shared<const ProjectAtGo>(std::move(*read));
    if (job.JobMode == kJobDvdVideoBurn) {
        SourcesAtGo video;
        if (auto refused = DvdVideoRefusal(video.TakeFolder(job.VideoTsFolder), queueMode)) return refused;
        job.TrackSourcesAtGo = std::make_shared<const SourcesAtGo>(std::move(video));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckAndReadRow(JobRecord& job, bool queueMode, const AudioTrackCheck& tracks) {
    ForgetReadings(job);
    auto refused = CheckRow(job, queueMode, tracks);
    if (refused) {
        ForgetReadings(job);
        return refused;
    }
    job.CheckedAs = CheckedAsNow(job);
    return std::nullopt;
}

bool ReadAsItIs(const JobRecord& job) {
    return job.CheckedAs && *job.CheckedAs == CheckedAsNow(job);
}

std::int32_t RunJobMode(const JobRecord& job) {
    const bool dataBurn = job.JobMode == kJobDataBurn || job.JobMode == kJobDataProjectBurn;
    return dataBurn && EndsWithNoCase(job.BurnFile, ".vkd") ? kJobDataProjectBurn : job.JobMode;
}

std::optional<std::string> ValidateForGo(UnitQueue& queue, bool queueMode, const AudioTrackCheck& tracks) {
    // A row not ticked now keeps nothing of an earlier GO: ticked during the run, it is
    // checked and read at its own start.
    for (int row = 0; row < queue.RowCount(); ++row)
        if (JobRecord* job = queue.GetRowData(row); job && !queue.GetCheck(row)) ForgetReadings(*job);
    for (int row = 0; row < queue.RowCount(); ++row) {
        if (!queue.GetCheck(row)) continue;
        JobRecord* job = queue.GetRowData(row);
        if (!job) continue;
        if (auto message = CheckAndReadRow(*job, queueMode, tracks)) return message;
    }
    return std::nullopt;
}

}  // namespace brisquel::jobmanager

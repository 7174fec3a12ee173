#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brisquel::jobmanager {

class AudioAlbum;
class ProjectAtGo;
class SourcesAtGo;

// Values of JobRecord::JobMode.
enum JobModeValue : std::int32_t {
    kJobPrintOnly = 0,
    kJobDataBurn = 1,         // a disc image or data
    kJobDataProjectBurn = 2,  // a data project (.vkd)
    kJobAudioBurn = 3,
    kJobMixedBurn = 4,
    kJobDvdVideoBurn = 5,
    kJobDiscToImage = 6,
    kJobDiscToDisc = 7,
    kJobStreaming = 8,
    kJobAutoInsert = 9,
};

// Values of JobRecord::FailedBurn and FailedOther: which label a failed disc gets.
enum FailureLabelValue : std::int32_t {
    kFailurePrintJobLabel = 0,
    kFailurePrintReject = 1,
    kFailurePrintNothing = 2,
    kFailurePrintPrnFile = 3,
};

// What a job was checked and read as (see JobRecord::CheckedAs): its kind as it runs and the
// file, folder or command its kind takes from the job panel's file field.
struct JobCheckedAs {
    std::int32_t mode = 0;
    std::string source;
    bool operator==(const JobCheckedAs&) const = default;
};

// One job of a unit's queue: its kind, files, burn options, label choices, quantity and the
// result of its last run. A plain value: copying copies every field, the run-time project
// pointer included. Texts are UTF-8; paths are kept as typed.
//
// A default-made record has all numbers 0 and all texts empty; a queue row starts from
// NewJobRecord instead.
struct JobRecord {
    std::int32_t Media = 0;  // 0 "CD-R/RW", 1 "DVD+-R/RW", 2 "DVD+-R/RW DL", 3 "BD-R/RE", 4 "BD-R/RE DL"
    std::int32_t ExecuteOncePer = 0;  // auto insert's external command: 0 once per disc, 1 per track
    std::int32_t SourceDrive = 0;
    std::int32_t FailedBurn = 0;   // FailureLabelValue
    std::int32_t FailedOther = 0;  // FailureLabelValue
    std::int32_t JobMode = 0;      // JobModeValue
    std::int32_t RipFormat = 0;
    std::int32_t FailedDiscs = 0;  // result of the last run; -1 cancelled
    // The burn result that stopped the last run early, one every further blank would have met
    // (a project larger than the medium, a source that cannot be read, blanks of the wrong
    // kind); 0 for none. Not stored.
    std::uint32_t RunRefusal = 0;
    // What the last run did with its discs when a Stop ended it (the library's RunStopped
    // event): the discs made, and those left unmade and whether they went to the eject ramp
    // (else the output basket); StoppedMade -1 when no Stop ended it. Not stored.
    std::int32_t StoppedMade = -1;
    std::int32_t StoppedUnmade = 0;
    bool StoppedUnmadeToEject = false;
    std::int32_t Quantity = 0;
    std::int32_t AmplifyWeakSectors = 0;
    std::int32_t CheckDiscCapacity = 0;
    std::int32_t FinalizeDisc = 0;
    std::int32_t Invalid = 0;  // set by the queue refresh when the job's settings are invalid
    std::int32_t CdromXa = 0;  // 0 "CDROM/CDDA", 1 "CDROM-XA"
    std::int32_t Joliet = 0;
    std::int32_t Iso9660Level2 = 0;
    std::int32_t RawSubManualLeadin = 0;
    std::int32_t UntilEmpty = 0;
    std::int32_t SubChannelRepair = 0;
    std::int32_t TestWrite = 0;
    std::int32_t VerifyAfterBurn = 0;
    std::int32_t VerifyOnly = 0;

    std::string AudioProject;     // .vka of an audio burn
    std::string ExternalCommand;  // auto insert's command line
    std::string BurnFile;         // data project, disc image or data to burn
    std::string VideoTsFolder;
    std::string VolumeLabel;
    std::string Publisher;
    std::string Application;
    std::string FailedBurnPRN;
    std::string FailedOtherPRN;
    std::string MixedProject;  // .vkm of a mixed burn
    std::string LabelFile;     // label file, printer file (.prn) or picture; empty: no label
    std::string ImageFolder;

    // The album of the audio or mixed project as GO read it (in ProjectReadAtGo), which every
    // disc's track list and CD-Text come from; set by the go thread for the job's run, not
    // owned, never stored in a file.
    const AudioAlbum* Project = nullptr;
    // The files of the job's data tree as GO found them (a data or mixed project), which each
    // disc's tree is held against; null for other jobs and outside a run. Never stored.
    std::shared_ptr<const SourcesAtGo> DataSourcesAtGo;
    // The job's project (data, audio or mixed) as GO read it, once (or the row's start, for a
    // row GO did not read as it is then): every disc's data tree, track list, order and
    // CD-Text are made from it, so an edit of the project after that changes no disc of the
    // job. Null for other jobs, and for a row not checked. Never stored.
    std::shared_ptr<const ProjectAtGo> ProjectReadAtGo;
    // The image of an image burn, the tracks of an audio or mixed one, or the files of a DVD-Video
    // folder, as GO found them, kept to the job's end: the library takes these files only as its
    // run starts, after the unit's reset, and each track list it asks for and each blank it takes
    // is held against this record (DiscEventKind::SourcesBeforeBlank). Null for other jobs and
    // outside a run. Never stored.
    std::shared_ptr<const SourcesAtGo> TrackSourcesAtGo;
    // The job as it was when its row was last checked and read (at GO, or at its own start in
    // a run): the readings above are of this job. Empty for a row not checked since the last
    // GO, or refused. Never stored.
    std::optional<JobCheckedAs> CheckedAs;
    // The source a run of the job found changed, unreadable or no regular file, with the file
    // named, when the run ended for it: the row says it. Never stored.
    std::string SourceRefusal;

    bool operator==(const JobRecord&) const = default;
};

// The failure-label choices a new row starts with: the user's last choices, which the
// caller reads from the profile ("Settings": FailedBurn, FailedOther, FailedBurnPRN,
// FailedOtherPRN). The defaults here are those of an empty profile.
struct FailureLabelDefaults {
    std::int32_t failedBurn = kFailurePrintReject;
    std::int32_t failedOther = kFailurePrintNothing;
    std::string failedBurnPrn;
    std::string failedOtherPrn;
};

// The record of a new queue row: a data burn of one disc with the usual burn options,
// "DVDVideo" and "Trundlebay" as DVD-video volume label and application, and the given
// failure-label choices.
JobRecord NewJobRecord(const FailureLabelDefaults& defaults = {});

}  // namespace brisquel::jobmanager

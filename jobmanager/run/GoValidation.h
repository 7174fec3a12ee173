#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "jobmanager/jobs/JobRecord.h"

namespace brisquel::jobmanager {

class UnitQueue;

// What the device library makes of an audio track's file, as the project editor asks it: CD
// audio as the burner takes it (44.1 kHz, 16-bit stereo PCM) with the bytes of its samples,
// audio the editor converts to CD audio when it saves the project, or a file it cannot read
// as audio at all (the editor refuses such a file).
struct AudioTrackFile {
    enum class Kind { kCdAudio, kNeedsConversion, kUnreadable };
    Kind kind = Kind::kUnreadable;
    std::uint64_t cdAudioBytes = 0;  // kCdAudio only
};
using AudioTrackCheck = std::function<AudioTrackFile(const std::string& path)>;

// The check GO makes before it starts anything: every enabled row with a record, top to
// bottom, by its JobMode (files open, projects load, folders usable) and then by its Invalid
// flag, which a row that has it is refreshed for first (so a file restored since the row's last
// refresh does not stop GO). An audio or mixed project must fit a CD: at most 99 audio
// tracks (98 beside a mixed CD's data track), each a file that `tracks` finds to be CD audio
// as it is and at least 4 seconds long; a track that is not says whether the editor converts
// it or cannot read it. A project's sources must be burnable as they are (UnusableSource: no
// pipe or device, no data file larger than the disc's file system holds, no WAV track whose
// samples disagree with its header, nothing the burning process cannot open and read). A
// row's project (data, audio or mixed) is read once, here, and every check works from that
// reading; a row that passes keeps it (ProjectReadAtGo): every disc's data tree, track list,
// order and CD-Text are made from it, never from the file again. A data or mixed row gets the
// record of its data tree's files as they are now (DataSourcesAtGo), which each disc's tree is
// held against; an image, audio, mixed or DVD-Video row gets the record of its image, tracks or
// folder's files (TrackSourcesAtGo); both are held against the files before each blank of the
// run (DiscEventKind::SourcesBeforeBlank). A file that cannot be recorded (not a regular file,
// cannot be read) refuses the row, named. A row that passes is marked as read
// (JobRecord::CheckedAs); every row not ticked loses any reading and mark, so that one ticked
// during the run is checked and read at its own start (CheckAndReadRow). An auto-insert job
// needs its command, which job and queue files do not hold (a row loaded from one has none
// until it is entered). Returns the message of the first failing row, or nothing when all pass.
// queueMode is "Settings"/"Queue" != 0 (it picks the "One of the selected ..." wording).
//
// Changes rows as it goes, and keeps the changes on failure: a data burn whose file ends
// ".vkd" (any case) becomes JobMode 2; a checked folder gets a trailing "/". Paths keep their
// case. GUI thread.
std::optional<std::string> ValidateForGo(UnitQueue& queue, bool queueMode, const AudioTrackCheck& tracks);

// One row's check and reading, the same as GO makes for each ticked row above, with the same
// refusal and words; a row that passes keeps its readings and is marked as read (CheckedAs),
// a refused one keeps neither. The go thread makes it at the start of a row that was not read
// as it is now (ticked, or its kind or file changed in the job panel, after GO). GUI thread.
std::optional<std::string> CheckAndReadRow(JobRecord& job, bool queueMode, const AudioTrackCheck& tracks);

// Whether the row's readings are of the job as it is now: it was checked and read (at GO or at
// its own start) with the kind and file (project, image, folder or command) it has now. Other
// fields (quantity, label, options) are taken as they are when the job starts.
bool ReadAsItIs(const JobRecord& job);

// The JobMode a job runs with: a data burn (1 or 2) of a ".vkd" file (any case) is the burn
// of that data project's file tree (2); any other job keeps its mode. The go thread applies
// it to the copy it runs, since the panel's commit at GO writes the data-burn position back
// as 1 after the validation.
std::int32_t RunJobMode(const JobRecord& job);

}  // namespace brisquel::jobmanager

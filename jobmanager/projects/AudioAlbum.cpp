/*
 * Holds an album's texts and tracks and converts them to and from lines of text. Values from the
 * setters and AddTrack pass through StoredForm, and ReadAudioPart trims what it reads, so that
 * WriteAudioPart can put each value on a line of its own. Reading and writing must keep the same
 * order of lines, since a value is recognised by its position alone. The track getters go through
 * Track, which checks the index.
 */
#include "jobmanager/projects/AudioAlbum.h"

#include "common/TraceWriter.h"
#include "jobmanager/fileio/FileText.h"
#include "jobmanager/projects/DecimalText.h"

#include <initializer_list>
#include <stdexcept>

namespace brisquel::jobmanager {
namespace {

// The text as stored: without trailing line ends; nothing when a line break is left inside.
bool StoredForm(std::string_view text, std::string* stored) {
    // "Title\r\n" is stored as "Title", but "A\nB" is refused. The check comes before the
    // assignment, so a refused text leaves the old value in place.
    std::string_view trimmed = TrimLineEnds(text);
    if (HasLineBreak(trimmed)) return false;
    stored->assign(trimmed);
    return true;
}

std::string Shown(const std::string& text) {
    return std::string(TrimLineEnds(text));
}

}  // namespace

AudioAlbum::AudioAlbum(std::string_view className, TraceWriter* trace)
    : className_(className), trace_(trace) {}

// The line is put together only when the trace is on, so calls made without tracing build no
// string.
void AudioAlbum::Trace(std::string_view operation) const {
    if (trace_ && trace_->IsOn()) trace_->Write(className_ + "::" + std::string(operation));
}

bool AudioAlbum::SetAlbumTitle(std::string_view text) {
    Trace("SetAlbumTitle");
    return StoredForm(text, &albumTitle_);
}

bool AudioAlbum::SetAlbumAuthor(std::string_view text) {
    Trace("SetAlbumAuthor");
    return StoredForm(text, &albumAuthor_);
}

std::string AudioAlbum::GetAlbumTitle() const {
    Trace("GetAlbumTitle");
    return Shown(albumTitle_);
}

std::string AudioAlbum::GetAlbumAuthor() const {
    Trace("GetAlbumAuthor");
    return Shown(albumAuthor_);
}

bool AudioAlbum::AddTrack(std::string_view name, std::string_view time, std::string_view title,
                          std::string_view author, std::string_view sizeText, std::string_view path) {
    Trace("AddTrack");
    TRACKINFO track;
    // Fields are filled in a local track, so a refusal at the last text still leaves the list
    // untouched.
    if (!StoredForm(name, &track.name) || !StoredForm(time, &track.time) ||
        !StoredForm(title, &track.title) || !StoredForm(author, &track.author) ||
        !StoredForm(path, &track.path)) {
        return false;
    }
    // The size text is not checked for line breaks because only the number parsed from it is kept.
    track.size = ParseDecimalU64(sizeText);
    tracks_.push_back(std::move(track));
    return true;
}

// The reference points into the vector and may dangle once another track is appended; the getters
// therefore return copies.
const TRACKINFO& AudioAlbum::Track(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= tracks_.size()) {
        throw std::invalid_argument("track index out of range");
    }
    return tracks_[static_cast<size_t>(index)];
}

int AudioAlbum::GetTrackCount() const {
    Trace("GetTrackCount");
    return static_cast<int>(tracks_.size());
}

std::string AudioAlbum::GetTrackName(int index) const {
    Trace("GetTrackName");
    return Shown(Track(index).name);
}

std::string AudioAlbum::GetTrackTime(int index) const {
    Trace("GetTrackTime");
    return Shown(Track(index).time);
}

std::string AudioAlbum::GetTrackTitle(int index) const {
    Trace("GetTrackTitle");
    return Shown(Track(index).title);
}

std::string AudioAlbum::GetTrackAuthor(int index) const {
    Trace("GetTrackAuthor");
    return Shown(Track(index).author);
}

std::string AudioAlbum::GetTrackPath(int index) const {
    Trace("GetTrackPath");
    return Shown(Track(index).path);
}

std::uint64_t AudioAlbum::GetTrackSize(int index) const {
    Trace("GetTrackSize");
    return Track(index).size;
}

// The lines are collected in a local string and appended at the end, so a line break found in the
// last track leaves the caller's text as it was, including a part written there earlier.
bool AudioAlbum::WriteAudioPart(std::string* out) const {
    std::string text;
    auto line = [&text](std::string_view value) {
        if (HasLineBreak(value)) return false;
        text.append(value);
        text.push_back('\n');
        return true;
    };
    // Three lines lead the part and each track adds six, so an album with 2 tracks takes 3 + 2 x 6
    // = 15 lines.
    if (!line(albumTitle_) || !line(albumAuthor_) || !line(std::to_string(tracks_.size()))) return false;
    for (const TRACKINFO& t : tracks_) {
        for (const std::string* value : {&t.name, &t.time, &t.title, &t.author}) {
            if (!line(*value)) return false;
        }
        if (!line(std::to_string(t.size)) || !line(t.path)) return false;
    }
    out->append(text);
    return true;
}

// Title and author are replaced, while tracks are added to those already held: reading a project
// of 3 tracks into an object with 2 leaves 5. Neither text changes unless both of their lines are
// there, but a missing count line fails the read after they were replaced.
bool AudioAlbum::ReadAudioPart(LineReader& reader) {
    auto title = reader.ReadLine();
    if (!title) return false;
    auto author = reader.ReadLine();
    if (!author) return false;
    // Getters never show trailing line ends; dropping them here as well lets a project that
    // was read be written again.
    albumTitle_ = TrimLineEnds(*title);
    albumAuthor_ = TrimLineEnds(*author);
    auto countLine = reader.ReadLine();
    if (!countLine) return false;
    // The count is not trusted for any allocation: tracks are appended as they are read,
    // and a count larger than the text ends at its end.
    std::int32_t count = ParseDecimal32(*countLine);
    // With a count of 5 and text for two tracks and three more lines, two tracks are appended and
    // the result is false. Lines after the last announced track stay unread in the reader.
    for (std::int32_t k = 0; k < count; ++k) {
        std::optional<std::string> lines[6];
        // All six lines are fetched before a track is made, so a track cut off by the end of the
        // text is never appended.
        for (auto& line : lines) {
            line = reader.ReadLine();
            if (!line) return false;
        }
        TRACKINFO track;
        track.name = TrimLineEnds(*lines[0]);
        track.time = TrimLineEnds(*lines[1]);
        track.title = TrimLineEnds(*lines[2]);
        track.author = TrimLineEnds(*lines[3]);
        track.size = ParseDecimalU64(*lines[4]);
        track.path = TrimLineEnds(*lines[5]);
        tracks_.push_back(std::move(track));
    }
    return true;
}

}  // namespace brisquel::jobmanager

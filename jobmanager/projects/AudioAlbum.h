#pragma once

#include "jobmanager/projects/LineReader.h"
#include "jobmanager/projects/TRACKINFO.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel {
class TraceWriter;
}

namespace brisquel::jobmanager {

// What a CD takes: at most 99 audio tracks (98 beside a mixed CD's data track), each playing
// at least 4 seconds (300 sectors of 2352 bytes).
inline constexpr int kMaxAudioCdTracks = 99;
inline constexpr int kMaxMixedCdAudioTracks = 98;
inline constexpr std::uint64_t kShortestCdTrackBytes = 300 * 2352;

// The audio part shared by audio and mixed projects: album title and performer and the
// tracks in disc order. Its lines are: title, author, track count, then six lines per track
// (name, time, title, author, size, path).
//
// Texts are stored without line ends: trailing carriage returns and line feeds of a text
// passed in are dropped, and a text with a line break inside is refused (the setter returns
// false and nothing changes), because it would turn into more than one line of the file.
// Getters never return trailing line ends.
class AudioAlbum {
public:
    AudioAlbum() = default;

    bool SetAlbumTitle(std::string_view text);
    bool SetAlbumAuthor(std::string_view text);
    std::string GetAlbumTitle() const;
    std::string GetAlbumAuthor() const;

    // Appends a track. The size is the number at the start of `sizeText` ("4523KB" gives
    // 4523, no digits give 0). False, with nothing appended, when a text holds a line break.
    bool AddTrack(std::string_view name, std::string_view time, std::string_view title,
                  std::string_view author, std::string_view sizeText, std::string_view path);

    int GetTrackCount() const;
    // An index outside 0 .. count-1 throws std::invalid_argument.
    std::string GetTrackName(int index) const;
    std::string GetTrackTime(int index) const;
    std::string GetTrackTitle(int index) const;
    std::string GetTrackAuthor(int index) const;
    std::string GetTrackPath(int index) const;
    std::uint64_t GetTrackSize(int index) const;

    const std::vector<TRACKINFO>& Tracks() const { return tracks_; }

protected:
    // Every operation writes "<className>::<operation>" to the trace when one is given (and
    // switched on).
    AudioAlbum(std::string_view className, TraceWriter* trace);
    void Trace(std::string_view operation) const;

    // Appends the audio lines. False, with nothing appended, when a text holds a line break.
    bool WriteAudioPart(std::string* out) const;
    // Reads the audio lines from the reader's position; read tracks are appended. False when
    // the text ends before the last announced track is complete (the complete tracks stay).
    // A count below 1 or one that is not a number reads no tracks.
    bool ReadAudioPart(LineReader& reader);

private:
    const TRACKINFO& Track(int index) const;

    std::string className_;
    TraceWriter* trace_ = nullptr;
    std::string albumTitle_;
    std::string albumAuthor_;
    std::vector<TRACKINFO> tracks_;
};

}  // namespace brisquel::jobmanager

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::burnkit {

// The bin/cue form of a CD that a "stdio:" pseudo-drive records an audio or mixed disc in:
// the drive's file holds every sector raw (2352 bytes: audio samples as the kit hands them to
// the burning library, data blocks as mode-1 sectors), and the cue sheet beside it holds the
// table of contents (track modes, starts, pregaps) and the CD-Text.
inline constexpr std::uint32_t kRawSectorBytes = 2352;
inline constexpr std::uint32_t kDataBlockBytes = 2048;

// The raw mode-1 sector of a data block at a logical block address: sync, header (the
// address as minutes, seconds and frames, 150 frames on), mode 1, the block; the error codes
// after it are left zero.
void MakeMode1Sector(std::uint32_t lba, std::span<const std::uint8_t> block, std::span<std::uint8_t> sector);

// "mm:ss:ff" of a count of sectors.
std::string CueTime(std::uint32_t sectors);

// A CD-Text value as a quoted cue sheet word: line breaks and quotes cannot stand in it.
std::string CueText(std::string_view text);

// The lines that open a cue sheet: the disc's CD-Text and the FILE line of the image.
std::string CueHeader(std::string_view imageName, std::string_view title, std::string_view performer);

// One track: its number, whether it is audio, where its first sector (INDEX 01) lies in the
// image, and its CD-Text. A track's pause is not recorded: readers of bin/cue images count a
// recorded pause (INDEX 00) into the track before, and place no track after a PREGAP line
// where a disc would have it; so a data track follows the audio tracks directly in one
// session. The first track of a later session has its INDEX 00 at `sessionGapFrom`, where the
// session before it ended (below `startAt`; equal to it for every other track).
std::string CueTrack(int number, bool audio, std::uint32_t startAt, std::string_view title,
                     std::string_view performer, std::uint32_t sessionGapFrom);
std::string CueTrack(int number, bool audio, std::uint32_t startAt, std::string_view title,
                     std::string_view performer);

// A disc of several sessions: each session after the first opens with "REM SESSION nn" before
// its first track, whose INDEX 00 marks where the session before it ended, so that readers
// end that session's last track there rather than count the lead-out and lead-in between the
// sessions into it. The sectors between the sessions are zero in the image.
std::string CueSession(int number);
// The session of each track of a cue sheet, in order: 1 before any "REM SESSION" line.
std::vector<int> CueTrackSessions(std::string_view cue);

// The cue sheet with its FILE line naming another image file (the disc moved).
std::string CueWithImageName(std::string_view cue, std::string_view imageName);

}  // namespace brisquel::burnkit

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brisquel::test {

// A CD as a reader outside the project sees it: a pseudo-drive's medium file with its cue
// sheet ("<medium>.cue") opened through libcdio's bin/cue driver.
struct CdTrack {
    bool audio = false;
    int session = 1;            // as the cue sheet's "REM SESSION" lines number them
    std::uint32_t start = 0;    // first sector (INDEX 01)
    std::uint32_t sectors = 0;  // up to the next track, the end of its session or of the disc
    std::string title, performer;
    // Audio: the samples, 16-bit stereo, little-endian as a WAV file holds them.
    // Data: the user data of its sectors, 2048 bytes each.
    std::vector<std::uint8_t> bytes;
};
struct CdDisc {
    std::string title, performer;
    std::vector<CdTrack> tracks;
};

// Nothing, with the reason in `error`, when the medium has no cue sheet or libcdio cannot
// read it. A copy of the sheet naming the medium under a name libcdio accepts is made in
// `scratch`.
std::optional<CdDisc> ReadCdImage(const std::filesystem::path& medium, const std::filesystem::path& scratch,
                                  std::string* error);

// Writes a data track as the disc's block space from its first sector on (block n of the file
// = sector n of the disc; the blocks before the track zero), so that an ISO 9660 reader
// started at the track's first block finds its session.
void WriteBlockSpace(const CdTrack& track, const std::filesystem::path& file);

}  // namespace brisquel::test

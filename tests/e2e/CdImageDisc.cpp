/*
 * Reads a medium and its cue sheet back through libcdio into a CdDisc, and lays a data track out
 * as a file addressed by disc sector. ReadCdImage puts a link to the medium and a rewritten sheet
 * side by side in the scratch folder and opens that pair. Track bounds, CD-Text and sectors then
 * come from libcdio, the session numbers from the sheet's own text. A failure libcdio reports ends
 * the read with no disc at all, not with a partial one. WriteBlockSpace builds on the start and
 * bytes that the read filled in.
 */
#include "tests/e2e/CdImageDisc.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "platform/burnkit/CdImageFormat.h"

namespace brisquel::test {

namespace {

struct CdioClose {
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};

// A disc without CD-Text (null `text`) and a field that is not set both come out as an empty
// string. Track 0 stands for the disc as a whole.
std::string Text(const cdtext_t* text, cdtext_field_t field, track_t track) {
    const char* value = text ? cdtext_get_const(text, field, track) : nullptr;
    return value ? value : "";
}

}  // namespace

std::optional<CdDisc> ReadCdImage(const std::filesystem::path& medium, const std::filesystem::path& scratch,
                                  std::string* error) {
    const auto fail = [&](const std::string& why) -> std::optional<CdDisc> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::ifstream sheet(medium.string() + ".cue", std::ios::binary);
    if (!sheet) return fail(medium.string() + " has no cue sheet");
    const std::string cue{std::istreambuf_iterator<char>(sheet), std::istreambuf_iterator<char>()};
    // libcdio takes the sectors of "X.cue" from "X.bin".
    std::filesystem::create_directories(scratch);
    const auto bin = scratch / "disc.bin", copy = scratch / "disc.cue";
    std::error_code ignored;
    // A link left by an earlier read into the same scratch folder would make create_symlink throw.
    std::filesystem::remove(bin, ignored);
    // The target is made absolute because a relative one would be resolved from the scratch
    // folder, not from the working directory.
    std::filesystem::create_symlink(std::filesystem::absolute(medium), bin);
    // The unnamed stream closes at the end of this statement, so the sheet is complete on disk
    // before cdio_open reads it.
    std::ofstream(copy, std::ios::binary) << burnkit::CueWithImageName(cue, "disc.bin");

    std::unique_ptr<CdIo_t, CdioClose> cdio(cdio_open(copy.c_str(), DRIVER_BINCUE));
    if (!cdio) return fail("libcdio cannot open " + copy.string());
    const track_t first = cdio_get_first_track_num(cdio.get());
    const track_t count = cdio_get_num_tracks(cdio.get());
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) return fail("no table of contents");
    const cdtext_t* text = cdio_get_cdtext(cdio.get());
    CdDisc disc;
    disc.title = Text(text, CDTEXT_FIELD_TITLE, 0);
    disc.performer = Text(text, CDTEXT_FIELD_PERFORMER, 0);
    // The session of each track: libcdio passes over the sheet's "REM SESSION nn" lines.
    std::vector<int> sessions;
    {
        std::istringstream lines(cue);
        int session = 1;
        for (std::string line; std::getline(lines, line);) {
            line.erase(0, line.find_first_not_of(" \t"));
            // The number starts after the 12 characters of the prefix, so "REM SESSION 02" gives
            // 2. It holds for the TRACK lines that follow, until the next such line.
            if (line.starts_with("REM SESSION ")) session = std::stoi(line.substr(12));
            if (line.starts_with("TRACK ")) sessions.push_back(session);
        }
    }
    const lsn_t end = cdio_get_disc_last_lsn(cdio.get());
    for (track_t t = first; t < first + count; ++t) {
        CdTrack track;
        const auto index = static_cast<std::size_t>(t - first);
        track.session = index < sessions.size() ? sessions[index] : 1;
        track.audio = cdio_get_track_format(cdio.get(), t) == TRACK_FORMAT_AUDIO;
        track.start = static_cast<std::uint32_t>(cdio_get_track_lsn(cdio.get(), t));
        lsn_t next = t + 1 < first + count ? cdio_get_track_lsn(cdio.get(), t + 1) : end;
        // The last track of a session ends where the next session's first track's pause
        // (INDEX 00) begins: the lead-out and lead-in between them belong to no track.
        if (index + 1 < sessions.size() && sessions[index + 1] != track.session) {
            // With this track starting at 300, the pause at 700 and the next INDEX 01 at 850, the
            // track gets 400 sectors, not 550. A pause outside the track's range leaves `next` as
            // it was.
            const lsn_t pause = cdio_get_track_pregap_lsn(cdio.get(), t + 1);
            if (pause != CDIO_INVALID_LSN && pause > static_cast<lsn_t>(track.start) && pause < next)
                next = pause;
        }
        track.sectors = static_cast<std::uint32_t>(next - static_cast<lsn_t>(track.start));
        track.title = Text(text, CDTEXT_FIELD_TITLE, t);
        track.performer = Text(text, CDTEXT_FIELD_PERFORMER, t);
        // 2352 bytes for an audio sector, 2048 for a data sector, whose headers and error
        // correction are left out. Sector s of the track lands at s * unit.
        const std::size_t unit = track.audio ? CDIO_CD_FRAMESIZE_RAW : CDIO_CD_FRAMESIZE;
        track.bytes.resize(track.sectors * unit);
        for (std::uint32_t s = 0; s < track.sectors; ++s) {
            const lsn_t at = static_cast<lsn_t>(track.start + s);
            const driver_return_code_t read =
                track.audio
                    ? cdio_read_audio_sectors(cdio.get(), track.bytes.data() + s * unit, at, 1)
                    : cdio_read_mode1_sectors(cdio.get(), track.bytes.data() + s * unit, at, false, 1);
            if (read != DRIVER_OP_SUCCESS)
                return fail("cannot read sector " + std::to_string(at) + " of track " + std::to_string(t));
        }
        disc.tracks.push_back(std::move(track));
    }
    return disc;
}

void WriteBlockSpace(const CdTrack& track, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // A track starting at sector 150 gets 150 * 2048 = 307200 zero bytes before it. The offsets
    // fit only a data track, as audio sectors are 2352 bytes long.
    const std::string before(std::size_t{track.start} * CDIO_CD_FRAMESIZE, '\0');
    out.write(before.data(), static_cast<std::streamsize>(before.size()));
    out.write(reinterpret_cast<const char*>(track.bytes.data()),
              static_cast<std::streamsize>(track.bytes.size()));
}

}  // namespace brisquel::test

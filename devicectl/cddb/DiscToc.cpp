/*
 * Reads the table of contents of the disc in a drive through libcdio and gives the position list
 * that the identifier and query functions take. ReadDiscTrackPositions owns the device handle and
 * the cleanup; ReadPositions does the reading and may stop halfway.
 */
#include "devicectl/cddb/DiscToc.h"

#include <cdio/cdio.h>

#include <memory>
#include <string>

#include "devicectl/cddb/CddbRequest.h"

namespace brisquel::cddb {
namespace {

// Lets unique_ptr release the handle on each way out.
struct CdioClose {
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};

bool ReadPositions(CdIo_t* cdio, std::vector<CCDDBTrackPosition>* positions) {
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return false;

    bool anyAudio = false;
    for (track_t t = first; t < first + count; ++t) {
        // One audio track is enough; data tracks on a mixed disc are still listed below, as they
        // count as tracks.
        if (cdio_get_track_format(cdio, t) == TRACK_FORMAT_AUDIO) anyAudio = true;
    }
    if (!anyAudio) return false;

    // libcdio's LBA counts the 150-frame pre-gap, as the positions a player shows do.
    for (track_t t = first; t < first + count; ++t) {
        const lba_t start = cdio_get_track_lba(cdio, t);
        if (start == CDIO_INVALID_LBA) return false;
        positions->push_back(PositionOfFrames(start));
    }
    const lba_t leadOut = cdio_get_track_lba(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (leadOut == CDIO_INVALID_LBA) return false;
    // The lead-out must come last, since ComputeDiscId takes the final entry as the disc's end.
    positions->push_back(PositionOfFrames(leadOut));
    return true;
}

}  // namespace

bool ReadDiscTrackPositions(std::string_view drivePath, std::vector<CCDDBTrackPosition>* positions) {
    positions->clear();
    const std::string path(drivePath);
    // An empty path leaves the choice of drive to libcdio.
    std::unique_ptr<CdIo_t, CdioClose> cdio(path.empty() ? cdio_open(nullptr, DRIVER_DEVICE)
                                                         : cdio_open(path.c_str(), DRIVER_UNKNOWN));
    if (!cdio) return false;
    if (!ReadPositions(cdio.get(), positions)) {
        // Drops starts already added before a failure, so false always comes with an empty list.
        positions->clear();
        return false;
    }
    return true;
}

}  // namespace brisquel::cddb

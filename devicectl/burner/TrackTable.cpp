/*
 * Keeps the disc and track entries of a burn in a fixed array indexed by track number. Writers
 * check the index first and change nothing when it is out of range, while Entry answers a bad
 * index with a shared empty entry. Count relies on the file names being filled without gaps from 1
 * on.
 */
#include "devicectl/burner/TrackTable.h"

namespace rondelinectrl {

bool TrackTable::SetTrackInfo(std::string_view file, std::int32_t session, std::int32_t mode,
                              std::int32_t track, std::uint32_t sizeLow, std::uint32_t sizeHigh) {
    if (!Writable(track)) return false;
    auto& entry = At(track);
    entry.file = std::string(file);
    entry.session = session;
    entry.mode = static_cast<std::uint8_t>(mode);
    // Joins the two halves: sizeHigh 1 with sizeLow 0 gives 4294967296 bytes.
    entry.size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
    return true;
}

bool TrackTable::SetCDTextTitle(std::string_view title, std::int32_t track) {
    if (!Writable(track)) return false;
    At(track).cdTextTitle = std::string(title);
    return true;
}

bool TrackTable::SetCDTextArtist(std::string_view artist, std::int32_t track) {
    if (!Writable(track)) return false;
    At(track).cdTextArtist = std::string(artist);
    return true;
}

const TrackEntry& TrackTable::Entry(std::int32_t track) const {
    // Static, so the returned reference stays valid after the call.
    static const TrackEntry empty;
    if (track < 0 || track >= kEntries) return empty;
    return entries_[static_cast<std::size_t>(track)];
}

int TrackTable::Count() const {
    // Names at 1, 2 and 4 give 2, as the gap at 3 ends the count. The bound keeps the index at 99
    // or below.
    int count = 0;
    while (count < kMaxTrack && !entries_[static_cast<std::size_t>(count + 1)].file.empty()) ++count;
    return count;
}

void TrackTable::ClearNamesAndText() {
    // Session, mode and size keep their old values.
    for (int i = 0; i < kEntries - 1; ++i) {
        auto& entry = entries_[static_cast<std::size_t>(i)];
        entry.file.clear();
        entry.cdTextArtist.clear();
        entry.cdTextTitle.clear();
    }
}

}  // namespace rondelinectrl

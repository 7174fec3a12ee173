#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rondelinectrl {

// A burner's track table: entry 0 describes the disc, entries 1 to 99 the tracks; entry 100
// exists for readers but is never filled. The first entry from 1 on with an empty file name
// ends the list of tracks.
struct TrackEntry {
    std::string file;
    std::int32_t session = 0;
    std::uint8_t mode = 0;  // 0 audio, 1 data, 2 data in CD-ROM XA form
    std::uint64_t size = 0;
    std::string cdTextArtist;
    std::string cdTextTitle;
};

class TrackTable {
public:
    static constexpr int kEntries = 101;
    static constexpr int kMaxTrack = 99;

    // Writers accept indexes 0 to 99 only and return false for any other.
    bool SetTrackInfo(std::string_view file, std::int32_t session, std::int32_t mode, std::int32_t track,
                      std::uint32_t sizeLow, std::uint32_t sizeHigh);
    bool SetCDTextTitle(std::string_view title, std::int32_t track);
    bool SetCDTextArtist(std::string_view artist, std::int32_t track);

    // Readers accept 0 to 100; any other index gives an empty entry.
    const TrackEntry& Entry(std::int32_t track) const;
    TrackEntry& At(std::int32_t track) { return entries_.at(static_cast<std::size_t>(track)); }

    // Number of tracks from 1 before the first empty file name.
    int Count() const;
    // Clears file names and CD-Text of entries 0 to 99.
    void ClearNamesAndText();

private:
    static bool Writable(std::int32_t track) { return track >= 0 && track <= kMaxTrack; }
    std::array<TrackEntry, kEntries> entries_{};
};

}  // namespace rondelinectrl

/*
 * Decodes the big-endian replies of an optical drive into the kit's structs, with no I/O and no
 * state kept between calls. Except for the header-only profile query and sense data, a reply first
 * passes through Length16 or Length32, which cut it to its claimed length, and is then read at
 * offsets inside that length. Mode pages take a further step through FindModePage, and the media
 * flags one through ParseFeatures, which turns the feature list into a Configuration to query. The
 * span from FindModePage points into the caller's reply, so that buffer must outlive it.
 */
#include "platform/burnkit/MmcReplies.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/burnkit/MediaFormats.h"

namespace brisquel::burnkit::mmc {

namespace {

// There is no bounds check here: callers must have shown that at + 1 lies inside the span. The
// bytes 0x01 0x2C give 300.
std::uint16_t Be16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

// The bytes are widened to unsigned 32 bits first, since a byte promoted to int and shifted by 24
// could reach the sign bit.
std::uint32_t Be32(std::span<const std::uint8_t> d, std::size_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
           d[at + 3];
}

// The reply as far as its own 16-bit length field (counting the bytes after the field) says,
// when that many bytes are there and at least `needed` of them.
std::optional<std::span<const std::uint8_t>> Length16(std::span<const std::uint8_t> reply,
                                                      std::size_t needed) {
    if (reply.size() < 2) return std::nullopt;
    // The sum is taken in size_t, so a field of 0xFFFF gives 65537 instead of wrapping. A field of
    // 32 means 34 bytes in all: a 40-byte reply is trimmed to 34 and a 30-byte one refused.
    const std::size_t total = std::size_t{Be16(reply, 0)} + 2;
    if (total > reply.size() || total < needed) return std::nullopt;
    return reply.first(total);
}

// The same check for a 32-bit length field, which itself takes 4 bytes. The 64-bit sum keeps
// 0xFFFFFFFF + 4 from wrapping round to 3.
std::optional<std::span<const std::uint8_t>> Length32(std::span<const std::uint8_t> reply,
                                                      std::size_t needed) {
    if (reply.size() < 4) return std::nullopt;
    const std::uint64_t total = std::uint64_t{Be32(reply, 0)} + 4;
    if (total > reply.size() || total < needed) return std::nullopt;
    return reply.first(static_cast<std::size_t>(total));
}

// Feature codes of GET CONFIGURATION.
constexpr std::uint16_t kProfileList = 0x0000;
constexpr std::uint16_t kRandomWritable = 0x0020;
constexpr std::uint16_t kRestrictedOverwrite = 0x0026;
constexpr std::uint16_t kDvdPlusRw = 0x002A;
constexpr std::uint16_t kDvdPlusR = 0x002B;
constexpr std::uint16_t kCdTrackAtOnce = 0x002D;
constexpr std::uint16_t kCdMastering = 0x002E;
constexpr std::uint16_t kDvdMinusWrite = 0x002F;
constexpr std::uint16_t kLayerJump = 0x0033;
constexpr std::uint16_t kDvdPlusRDl = 0x003B;
constexpr std::uint16_t kBdWrite = 0x0041;

struct Configuration {
    std::vector<std::uint16_t> profiles;
    // Feature code -> its first data byte (0 when it has none).
    std::vector<std::pair<std::uint16_t, std::uint8_t>> features;

    bool Profile(std::initializer_list<std::uint16_t> any) const {
        return std::any_of(any.begin(), any.end(), [&](std::uint16_t p) {
            return std::find(profiles.begin(), profiles.end(), p) != profiles.end();
        });
    }
    // The first entry wins if a code is repeated. The pointer refers into `features` and holds
    // until that vector changes; null means the drive did not list the feature. A feature without
    // data is still found, with the value 0, so presence and FeatureBit are separate questions.
    const std::uint8_t* Feature(std::uint16_t code) const {
        for (const auto& f : features)
            if (f.first == code) return &f.second;
        return nullptr;
    }
    bool FeatureBit(std::uint16_t code, std::uint8_t mask) const {
        const auto* data = Feature(code);
        return data && (*data & mask);
    }
};

// Walks the descriptors behind the 8-byte header: two code bytes, a flags byte, the data length,
// then the data. One descriptor that runs past the claimed length voids the whole reply, so that
// half a list is not taken for all the drive can do. A header with nothing behind it gives an
// empty Configuration.
std::optional<Configuration> ParseFeatures(std::span<const std::uint8_t> reply) {
    const auto data = Length32(reply, 8);
    if (!data) return std::nullopt;
    Configuration config;
    for (std::size_t at = 8; at < data->size();) {
        if (at + 4 > data->size()) return std::nullopt;
        const std::uint16_t code = Be16(*data, at);
        const std::size_t length = (*data)[at + 3];
        if (at + 4 + length > data->size()) return std::nullopt;
        const auto body = data->subspan(at + 4, length);
        if (code == kProfileList) {
            // An entry is 4 bytes with the profile number in the first two. The mark for the
            // current profile is not looked at, as the flags describe the drive and not the loaded
            // disc.
            for (std::size_t p = 0; p + 4 <= body.size(); p += 4) config.profiles.push_back(Be16(body, p));
        }
        config.features.emplace_back(code, body.empty() ? std::uint8_t{0} : body[0]);
        at += 4 + length;
    }
    return config;
}

}  // namespace

// A read flag needs just a listed profile, while a write flag also needs a matching write feature,
// since a drive that can only read a recordable disc may list its profile too. Positions not set
// below keep the 0 of the initializer.
std::optional<std::array<std::uint8_t, kMediaFormatCount>> ParseConfiguration(
    std::span<const std::uint8_t> reply) {
    const auto config = ParseFeatures(reply);
    if (!config) return std::nullopt;
    const auto& c = *config;
    std::array<std::uint8_t, kMediaFormatCount> flags{};
    auto set = [&](std::size_t at, bool on) { flags[at] = on ? 1 : 0; };
    using namespace MediaFormat;
    // Either CD write feature will do. With profile 0x0A and feature 0x002D both CD-RW flags are
    // set; with neither 0x002D nor 0x002E just the read flag is.
    const bool cdWrite = c.Feature(kCdTrackAtOnce) || c.Feature(kCdMastering);
    set(CdRomRead, c.Profile({0x08, 0x09, 0x0A}));
    set(CdRRead, c.Profile({0x09}));
    set(CdRWrite, c.Profile({0x09}) && cdWrite);
    set(CdRwRead, c.Profile({0x0A}));
    set(CdRwWrite, c.Profile({0x0A}) && cdWrite);
    set(DvdRomRead, c.Profile({0x10}));
    set(DvdRRead, c.Profile({0x11}));
    set(DvdRWrite, c.Profile({0x11}) && c.Feature(kDvdMinusWrite));
    set(DvdRwRead, c.Profile({0x13, 0x14}));
    // DVD-RW: the DVD-R/-RW write feature's DVD-RW bit, or restricted overwrite.
    set(DvdRwWrite,
        c.Profile({0x13, 0x14}) && (c.FeatureBit(kDvdMinusWrite, 0x02) || c.Feature(kRestrictedOverwrite)));
    set(DvdPlusRRead, c.Profile({0x1B}));
    set(DvdPlusRWrite, c.Profile({0x1B}) && c.FeatureBit(kDvdPlusR, 0x01));
    set(DvdPlusRwRead, c.Profile({0x1A}));
    set(DvdPlusRwWrite, c.Profile({0x1A}) && c.FeatureBit(kDvdPlusRw, 0x01));
    set(DvdRamRead, c.Profile({0x12}));
    set(DvdRamWrite, c.Profile({0x12}) && c.Feature(kRandomWritable));
    set(DvdRDlRead, c.Profile({0x15, 0x16}));
    set(DvdRDlWrite,
        c.Profile({0x15, 0x16}) && (c.FeatureBit(kDvdMinusWrite, 0x08) || c.Feature(kLayerJump)));
    set(DvdPlusRDlRead, c.Profile({0x2B}));
    set(DvdPlusRDlWrite, c.Profile({0x2B}) && c.FeatureBit(kDvdPlusRDl, 0x01));
    set(BdRomRead, c.Profile({0x40}));
    set(BdRRead, c.Profile({0x41, 0x42}));
    set(BdRWrite, c.Profile({0x41, 0x42}) && c.Feature(kBdWrite));
    set(BdReRead, c.Profile({0x43}));
    set(BdReWrite, c.Profile({0x43}) && c.Feature(kBdWrite));
    return flags;
}

// Profiles that differ only in recording mode or layer recording share a type, such as 0x13 and
// 0x14 for DVD-RW. 0x00 means that no profile is current, which is kept apart from a number not
// listed here.
std::int32_t DiscTypeOfProfile(std::uint16_t profile) {
    switch (profile) {
        case 0x00:
            return DiscType::None;
        case 0x08:
            return DiscType::CdRom;
        case 0x09:
            return DiscType::CdR;
        case 0x0A:
            return DiscType::CdRw;
        case 0x10:
            return DiscType::DvdRom;
        case 0x11:
            return DiscType::DvdR;
        case 0x12:
            return DiscType::DvdRam;
        case 0x13:
        case 0x14:
            return DiscType::DvdRw;
        case 0x15:
        case 0x16:
            return DiscType::DvdRDl;
        case 0x1A:
            return DiscType::DvdPlusRw;
        case 0x1B:
            return DiscType::DvdPlusR;
        case 0x2B:
            return DiscType::DvdPlusRDl;
        case 0x41:
        case 0x42:
            return DiscType::BdR;
        case 0x43:
            return DiscType::BdRe;
        case 0x51:
            return DiscType::HdDvd;
        default:
            return DiscType::Unknown;
    }
}

std::optional<std::int32_t> ParseCurrentDiscType(std::span<const std::uint8_t> reply) {
    // Only the header is asked for, so the length field may well count more than came.
    if (reply.size() < 8) return std::nullopt;
    // The claimed length must still reach byte 7, or the profile number at 6 and 7 is not part of
    // the reply.
    if (std::uint64_t{Be32(reply, 0)} + 4 < 8) return std::nullopt;
    return DiscTypeOfProfile(Be16(reply, 6));
}

std::optional<SpeedRange> ParseWriteSpeeds(std::span<const std::uint8_t> reply) {
    const auto data = Length32(reply, 8);
    // The header is followed by 16-byte descriptors, so two of them make 40 bytes; a remainder
    // means the reply does not have this layout.
    if (!data || (data->size() - 8) % 16 != 0) return std::nullopt;
    SpeedRange range;
    for (std::size_t at = 8; at + 16 <= data->size(); at += 16) {
        // The two maxima are taken independently and may come from different descriptors.
        range.maxRead = std::max(range.maxRead, Be32(*data, at + 8));
        range.maxWrite = std::max(range.maxWrite, Be32(*data, at + 12));
    }
    if (range.maxWrite == 0) return std::nullopt;  // no descriptor: ask the capabilities page
    return range;
}

std::optional<std::span<const std::uint8_t>> FindModePage(std::span<const std::uint8_t> reply,
                                                          std::uint8_t page) {
    const auto data = Length16(reply, kModeHeaderBytes + 2);
    if (!data) return std::nullopt;
    // Bytes 6 and 7 hold the length of the block descriptors a drive may put before the page. With
    // none the page starts at 8, with 8 bytes of them at 16.
    const std::size_t at = kModeHeaderBytes + Be16(*data, 6);
    if (at + 2 > data->size()) return std::nullopt;
    // The top two bits of the code byte are flags, so 0xAA still matches page 0x2A.
    if (((*data)[at] & 0x3F) != page) return std::nullopt;
    // The length byte counts neither itself nor the code byte, hence the 2.
    const std::size_t length = std::size_t{(*data)[at + 1]} + 2;
    if (at + length > data->size()) return std::nullopt;
    return data->subspan(at, length);
}

std::optional<Speeds> ParseCapabilitiesPage(std::span<const std::uint8_t> reply) {
    const auto page = FindModePage(reply, kCapabilitiesPage);
    // The page must reach byte 21, so that the older write speed field at 20 can be read when the
    // newer one is absent.
    if (!page || page->size() < 22) return std::nullopt;
    Speeds speeds;
    speeds.maxRead = Be16(*page, 8);
    speeds.currentRead = Be16(*page, 14);
    speeds.maxWrite = Be16(*page, 18);
    // Newer drives give the selected write speed at 28; older ones only at 20.
    speeds.currentWrite = page->size() >= 30 ? Be16(*page, 28) : Be16(*page, 20);
    return speeds;
}

std::optional<bool> ParseBufferUnderrunFree(std::span<const std::uint8_t> reply) {
    const auto page = FindModePage(reply, kWriteParametersPage);
    // Returning nullopt keeps a page that could not be read apart from protection that is switched
    // off.
    if (!page || page->size() < 3) return std::nullopt;
    return ((*page)[2] & 0x40) != 0;
}

std::optional<DiscInformation> ParseDiscInformation(std::span<const std::uint8_t> reply) {
    const auto data = Length16(reply, 5);
    if (!data) return std::nullopt;
    DiscInformation info;
    info.discStatus = (*data)[2] & 3;
    info.sessions = (*data)[4];
    return info;
}

std::optional<TrackInformation> ParseTrackInformation(std::span<const std::uint8_t> reply) {
    const auto data = Length16(reply, 28);
    if (!data) return std::nullopt;
    // Bytes 20 to 23 are skipped; the last value ends at byte 27, which is why 28 bytes are
    // required.
    return TrackInformation{Be32(*data, 8), Be32(*data, 12), Be32(*data, 16), Be32(*data, 24)};
}

// A track's length becomes known when the following entry is read. With tracks at 0 and 15000 and
// the lead-out at 40000, the lengths come out as 15000 and 25000. An entry that does not start
// above the one before it leaves that track at 0 blocks.
std::optional<TocInformation> ParseToc(std::span<const std::uint8_t> reply) {
    const auto data = Length16(reply, 4);
    if (!data || (data->size() - 4) % 8 != 0) return std::nullopt;
    TocInformation toc;
    for (std::size_t at = 4; at + 8 <= data->size(); at += 8) {
        const std::uint32_t start = Be32(*data, at + 4);
        // A track ends where the next one (or the lead-out) begins.
        if (!toc.tracks.empty() && start > toc.tracks.back().startAddress) {
            toc.tracks.back().blocks = start - toc.tracks.back().startAddress;
        }
        // The break comes after the length step above, so the lead-out closes the last track
        // without becoming a track itself. Without a lead-out the last track keeps 0 blocks.
        if ((*data)[at + 2] == 0xAA) break;  // lead-out
        // Bit 0x04 of the control nibble marks a data track, so the first value is true for audio.
        toc.tracks.push_back({((*data)[at + 1] & 0x04) == 0, 1, start, 0});
    }
    return toc;
}

std::optional<std::array<std::uint8_t, 5>> ParseRpcState(std::span<const std::uint8_t> reply) {
    const auto data = Length16(reply, 7);
    if (!data) return std::nullopt;
    const auto& d = *data;
    // Byte 4 packs three values: 0x65 splits into type 1, 4 vendor resets and 5 user changes.
    return std::array<std::uint8_t, 5>{static_cast<std::uint8_t>(d[4] >> 6),
                                       static_cast<std::uint8_t>((d[4] >> 3) & 7),
                                       static_cast<std::uint8_t>(d[4] & 7), d[5], d[6]};
}

std::optional<Sense> ParseSense(std::span<const std::uint8_t> sense) {
    if (sense.empty()) return std::nullopt;
    // The top bit is not part of the response code: 0xF0 is fixed format 0x70 with that bit set.
    const std::uint8_t code = sense[0] & 0x7F;
    if ((code == 0x70 || code == 0x71) && sense.size() >= 14)
        return Sense{static_cast<std::uint8_t>(sense[2] & 0x0F), sense[12], sense[13]};
    if ((code == 0x72 || code == 0x73) && sense.size() >= 4)
        return Sense{static_cast<std::uint8_t>(sense[1] & 0x0F), sense[2], sense[3]};
    // Fixed-format sense cut off before the additional codes still yields its key, with ASC and
    // ASCQ given as 0.
    if ((code == 0x70 || code == 0x71) && sense.size() >= 3)
        return Sense{static_cast<std::uint8_t>(sense[2] & 0x0F), 0, 0};
    return std::nullopt;
}

namespace {

const char* ConditionName(const Sense& s) {
    struct Entry {
        std::uint8_t key;  // 0xFF: any key
        std::uint8_t asc;
        int ascq;  // -1: any
        const char* text;
    };
    // The first match wins, so an entry with an exact ASCQ must stand before the -1 entry of the
    // same ASC. 3A/02 finds the open tray, while 3A/00 falls through to "No medium".
    static constexpr Entry kNames[] = {
        {0xFF, 0x3A, 0x01, "Medium not present - tray closed"},
        {0xFF, 0x3A, 0x02, "Medium not present - tray open"},
        {0xFF, 0x3A, -1, "No medium"},
        {0xFF, 0x04, 0x01, "Not ready, becoming ready"},
        {0xFF, 0x04, -1, "Not ready"},
        {0xFF, 0x30, -1, "Incompatible medium"},
        {0xFF, 0x27, -1, "Write protected"},
        {0xFF, 0x20, 0x00, "Invalid command operation code"},
        {0xFF, 0x24, 0x00, "Invalid field in command"},
        {0xFF, 0x26, -1, "Invalid field in parameter list"},
        {0xFF, 0x21, -1, "Logical block address out of range"},
        {0xFF, 0x64, -1, "Illegal mode for this track"},
        {0xFF, 0x73, 0x03, "Power calibration area error"},
        {0xFF, 0x73, -1, "Power calibration or program memory area error"},
        {0xFF, 0x28, 0x00, "Medium may have changed"},
        {0xFF, 0x29, -1, "Power on or reset"},
        {0xFF, 0x0C, -1, "Write error"},
        {0xFF, 0x11, -1, "Unrecovered read error"},
    };
    for (const auto& e : kNames) {
        if ((e.key == 0xFF || e.key == s.key) && e.asc == s.asc && (e.ascq < 0 || e.ascq == s.ascq))
            return e.text;
    }
    static constexpr const char* kKeys[16] = {
        "No sense",       "Recovered error", "Not ready",      "Medium error",
        "Hardware error", "Illegal request", "Unit attention", "Data protect",
        "Blank check",    "Vendor specific", "Copy aborted",   "Aborted command",
        "Reserved",       "Volume overflow", "Miscompare",     "Reserved"};
    // Reached when no entry fits the ASC and ASCQ; the mask keeps the index within the 16 names.
    return kKeys[s.key & 0x0F];
}

}  // namespace

std::string SenseText(std::span<const std::uint8_t> sense) {
    const auto s = ParseSense(sense);
    if (!s) return "Command failed without sense data";
    char codes[64];
    std::snprintf(codes, sizeof codes, " (sense key %X, ASC %02X, ASCQ %02X)", s->key, s->asc, s->ascq);
    return std::string(ConditionName(*s)) + codes;
}

}  // namespace brisquel::burnkit::mmc

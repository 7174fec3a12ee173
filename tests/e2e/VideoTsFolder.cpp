#include "tests/e2e/VideoTsFolder.h"

#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace brisquel::test {

namespace {

constexpr std::uint32_t kSector = 2048;

void Put16(std::vector<std::uint8_t>& buffer, std::size_t at, std::uint16_t value) {
    buffer[at] = static_cast<std::uint8_t>(value >> 8);
    buffer[at + 1] = static_cast<std::uint8_t>(value);
}

void Put32(std::vector<std::uint8_t>& buffer, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) buffer[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The head every information table shares: its identifier, the last sector of its set (the
// table, the set's video objects and the backup copy), the last sector of the table itself,
// the format version 1.1, the last byte of the head, no menu video object and the table
// start named at 0xC4 (the title search table of the manager, the title video object of a
// title set).
std::vector<std::uint8_t> InformationTable(std::string_view id, std::uint32_t tableSectors,
                                           std::uint32_t lastSectorOfSet, std::uint32_t at0xC4) {
    std::vector<std::uint8_t> table(std::size_t{tableSectors} * kSector, 0);
    std::memcpy(table.data(), id.data(), id.size());
    Put32(table, 0x0C, lastSectorOfSet);
    Put32(table, 0x1C, tableSectors - 1);
    Put16(table, 0x20, 0x0011);
    Put32(table, 0x80, kSector - 1);
    Put32(table, 0xC0, 0);
    Put32(table, 0xC4, at0xC4);
    return table;
}

void Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::filesystem::path MakeVideoTsFolder(const std::filesystem::path& parent, std::uint32_t vobSectors) {
    const auto folder = parent / "VIDEO_TS";
    std::filesystem::create_directories(folder);

    // The manager: its table in sector 0, the title search table in sector 1, the backup after.
    constexpr std::uint32_t kManagerSectors = 2;
    auto manager = InformationTable("DVDVIDEO-VMG", kManagerSectors, 2 * kManagerSectors - 1, 1);
    Put16(manager, 0x3E, 1);  // one title set
    const std::size_t search = kSector;
    Put16(manager, search, 1);               // one title
    Put32(manager, search + 4, 8 + 12 - 1);  // its last byte
    const std::size_t title = search + 8;
    manager[title] = 0x3C;                           // playback type
    manager[title + 1] = 1;                          // angles
    Put16(manager, title + 2, 1);                    // chapters
    manager[title + 6] = 1;                          // title set 1
    manager[title + 7] = 1;                          // its title 1
    Put32(manager, title + 8, 2 * kManagerSectors);  // the title set starts after the manager
    Write(folder / "VIDEO_TS.IFO", manager);
    Write(folder / "VIDEO_TS.BUP", manager);

    // The title set: its table, the title video object, the backup.
    constexpr std::uint32_t kSetTableSectors = 1;
    const auto set = InformationTable("DVDVIDEO-VTS", kSetTableSectors, 2 * kSetTableSectors + vobSectors - 1,
                                      kSetTableSectors);
    Write(folder / "VTS_01_0.IFO", set);
    Write(folder / "VTS_01_0.BUP", set);

    // Each sector starts as a pack does; the rest is a pattern that differs per sector.
    std::vector<std::uint8_t> vob(std::size_t{vobSectors} * kSector);
    for (std::uint32_t s = 0; s < vobSectors; ++s) {
        std::uint8_t* sector = vob.data() + std::size_t{s} * kSector;
        for (std::uint32_t i = 0; i < kSector; ++i)
            sector[i] = static_cast<std::uint8_t>(s * 7 + i * 13 + i / 256);
        sector[0] = 0;
        sector[1] = 0;
        sector[2] = 1;
        sector[3] = 0xBA;
    }
    Write(folder / "VTS_01_1.VOB", vob);
    return folder;
}

}  // namespace brisquel::test

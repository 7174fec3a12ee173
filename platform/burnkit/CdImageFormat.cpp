/*
 * Builds raw mode-1 sectors and cue sheet text, and reads back from a sheet what later work on the
 * image needs. A sheet grows by appending: the header, then one entry per track, with a session
 * remark ahead of the first track of an added session. CueTrackSessions and CueWithImageName walk
 * finished text line by line and match the line openings written here. The functions share no
 * state.
 */
#include "platform/burnkit/CdImageFormat.h"

#include <algorithm>
#include <cstdio>

namespace brisquel::burnkit {

namespace {

// Packs two decimal digits into one byte, so 74 becomes 0x74; above 99 the tens no longer fit a
// decimal digit.
std::uint8_t Bcd(std::uint32_t value) {
    return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

}  // namespace

void MakeMode1Sector(std::uint32_t lba, std::span<const std::uint8_t> block, std::span<std::uint8_t> sector) {
    // Zeroing first pads a short block. The writes below reach byte 2063, so the sector must hold
    // at least 2064 bytes.
    std::fill(sector.begin(), sector.end(), 0);
    std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
    // Block 0 becomes frame 150, stored as 00 02 00; block 16 is stored as 00 02 16.
    const std::uint32_t frames = lba + 150;
    sector[12] = Bcd(frames / 75 / 60);
    sector[13] = Bcd(frames / 75 % 60);
    sector[14] = Bcd(frames % 75);
    sector[15] = 1;
    std::copy_n(block.begin(), std::min<std::size_t>(block.size(), kDataBlockBytes), sector.begin() + 16);
}

std::string CueTime(std::uint32_t sectors) {
    // Counts from the start of the image, without the 150 frames of a sector header: 4650 sectors
    // give 01:02:00.
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", sectors / 75 / 60, sectors / 75 % 60, sectors % 75);
    return text;
}

std::string CueText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // The cast below keeps bytes from 0x80 up, negative where char is signed, from being taken
        // for control characters.
        if (c == '"')
            out.push_back('\'');
        else if (static_cast<unsigned char>(c) < 0x20)
            out.push_back(' ');
        else
            out.push_back(c);
    }
    return out + "\"";
}

std::string CueHeader(std::string_view imageName, std::string_view title, std::string_view performer) {
    std::string cue;
    if (!performer.empty()) cue += "PERFORMER " + CueText(performer) + "\n";
    if (!title.empty()) cue += "TITLE " + CueText(title) + "\n";
    return cue + "FILE " + CueText(imageName) + " BINARY\n";
}

std::string CueTrack(int number, bool audio, std::uint32_t startAt, std::string_view title,
                     std::string_view performer, std::uint32_t sessionGapFrom) {
    char head[32];
    std::snprintf(head, sizeof head, "  TRACK %02d %s\n", number, audio ? "AUDIO" : "MODE1/2352");
    std::string cue = head;
    if (!title.empty()) cue += "    TITLE " + CueText(title) + "\n";
    if (!performer.empty()) cue += "    PERFORMER " + CueText(performer) + "\n";
    // With a gap from 4500 and a start at 15900 this gives INDEX 00 01:00:00 and INDEX 01
    // 03:32:00.
    if (sessionGapFrom < startAt) cue += "    INDEX 00 " + CueTime(sessionGapFrom) + "\n";
    return cue + "    INDEX 01 " + CueTime(startAt) + "\n";
}

std::string CueTrack(int number, bool audio, std::uint32_t startAt, std::string_view title,
                     std::string_view performer) {
    return CueTrack(number, audio, startAt, title, performer, startAt);
}

std::string CueSession(int number) {
    char line[24];
    std::snprintf(line, sizeof line, "REM SESSION %02d\n", number);
    return line;
}

std::vector<int> CueTrackSessions(std::string_view cue) {
    std::vector<int> sessions;
    int session = 1;
    std::size_t at = 0;
    while (at < cue.size()) {
        std::size_t end = cue.find('\n', at);
        end = end == std::string_view::npos ? cue.size() : end + 1;
        std::string_view line = cue.substr(at, end - at);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.starts_with("REM SESSION ")) {
            int number = 0;
            // The cap at 99 keeps a long run of digits from overflowing.
            for (const char c : line.substr(12)) {
                if (c < '0' || c > '9') break;
                number = std::min(number * 10 + (c - '0'), 99);
            }
            // A missing number or 0 leaves the current session in force.
            if (number > 0) session = number;
        } else if (line.starts_with("TRACK ")) {
            sessions.push_back(session);
        }
        at = end;
    }
    return sessions;
}

std::string CueWithImageName(std::string_view cue, std::string_view imageName) {
    std::string out;
    std::size_t at = 0;
    while (at < cue.size()) {
        std::size_t end = cue.find('\n', at);
        end = end == std::string_view::npos ? cue.size() : end + 1;
        const std::string_view line = cue.substr(at, end - at);
        // An indented FILE line is not matched and is copied unchanged.
        if (line.starts_with("FILE "))
            out += "FILE " + CueText(imageName) + " BINARY\n";
        else
            out += line;
        at = end;
    }
    return out;
}

}  // namespace brisquel::burnkit

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devicectl/cddb/CddbTypes.h"

// Parsers of what a CDDB server sends. Pure functions over the reply text; they accept any
// bytes (a reply is outside input) and never read past the text. Texts for people (artist,
// titles, genre, extended data) come out as UTF-8: bytes that are not UTF-8 are read as
// Windows-1252, a superset of the Latin-1 that servers send. Thread-safe.
namespace brisquel::cddb {

// The text after the HTTP header (after the first empty line); the whole text when no
// header end is there.
std::string_view SkipHttpHeader(std::string_view reply);

// The reply code: the first three characters as a number, -1 when they are not three digits.
int ReplyCode(std::string_view body);

// True for the codes after which a list or a record follows up to the terminating ".".
constexpr bool IsListCode(int code) {
    return code >= 210 && code <= 219;
}

// One result line of a query: "<category> <id in hex> <artist> / <title>". The artist and
// title are trimmed; without "/" the whole text is the title. False when the line has no
// category or no identifier.
bool ParseQueryResultLine(std::string_view line, CCDDBQueryResult* result);

// The body of a query reply: gives its code and, for 200 (the one result on the code's own
// line) and 210 to 219 (one result per following line), appends the results.
int ParseQueryReply(std::string_view body, std::vector<CCDDBQueryResult>* results);

// Replaces, in one left-to-right pass, "\n" by a line feed, "\t" by a tab and "\\" by one
// backslash; any other backslash stays as it is.
std::string UnescapeXmcdValue(std::string_view value);

// Highest track number a TTITLEn or EXTTn key may carry (a CD holds 99 tracks).
inline constexpr int kMaxXmcdTrackIndex = 98;

// Parses an xmcd record (the lines after the reply's code line) into `record`. False when
// the record lacks what a usable record holds (the "xmcd" mark, frame offsets, the disc
// length, the "Submitted via:" line, DISCID, DTITLE, as many TTITLE as EXTT entries) or
// when the "Submitted via:" line holds fewer than two words.
bool ParseXmcd(std::string_view text, CddbRecord* record);

}  // namespace brisquel::cddb

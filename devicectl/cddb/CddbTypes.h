#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Plain data of the CDDB client: what the disc's table of contents gives, what a query
// answers and what a read returns. Texts are kept as the server sent them.
namespace brisquel::cddb {

// Start of one track (or the lead-out) in minutes, seconds and frames (75 per second),
// counted from the start of the disc including the two-second pre-gap, as CD players show it.
struct CCDDBTrackPosition {
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t frames = 0;

    friend bool operator==(const CCDDBTrackPosition&, const CCDDBTrackPosition&) = default;
};

// One match of a query.
struct CCDDBQueryResult {
    std::string category;
    std::uint32_t discId = 0;
    std::string artist;
    std::string title;

    friend bool operator==(const CCDDBQueryResult&, const CCDDBQueryResult&) = default;
};

// Where the CDDB service answers.
struct CddbSite {
    std::string host;
    std::uint16_t port = 80;
    std::string scriptPath = "/~cddb/cddb.cgi";
};

// One xmcd record as the read returns it.
struct CddbRecord {
    std::vector<std::int32_t> trackFrameOffsets;
    std::int32_t discLengthSeconds = 0;
    std::int32_t revision = 0;
    std::string submittedClient;
    std::string submittedVersion;
    std::string submittedComment;
    std::uint32_t discId = 0;
    std::string artist;
    std::string title;
    std::vector<std::string> trackTitles;  // index = track - 1
    std::string extendedData;
    std::vector<std::string> extendedTrackData;
    std::vector<std::int32_t> playOrder;
    std::int32_t year = 0;
    std::string genre;
};

// The client's error numbers; the values are the socket error numbers that callers of the
// original interface compare against.
enum class CddbError : std::uint32_t {
    None = 0,
    InvalidArgument = 10022,       // host name does not resolve, or a request cannot be formed
    MessageTooLong = 10040,        // the reply passed its size cap
    ProtocolNotSupported = 10043,  // the server's reply was not what the protocol allows
    NetworkUnreachable = 10051,
    ConnectionReset = 10054,
    TimedOut = 10060,
    ConnectionRefused = 10061,
};

const char* ToString(CddbError error);

}  // namespace brisquel::cddb

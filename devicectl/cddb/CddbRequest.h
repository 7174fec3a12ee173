#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devicectl/cddb/CddbTypes.h"

// Disc identifier and request lines of the CDDB protocol. Pure functions; thread-safe.
namespace brisquel::cddb {

// Frames (1/75 s) from the start of the disc.
std::int32_t FramesOf(const CCDDBTrackPosition& position);
CCDDBTrackPosition PositionOfFrames(std::int32_t frames);

// The CDDB disc identifier of a disc whose positions hold its n track starts and, last, its
// lead-out. Fewer than two positions give 0.
std::uint32_t ComputeDiscId(std::span<const CCDDBTrackPosition> positions);

// A word of the hello: every character other than A-Z, a-z and 0-9 becomes "_"; an empty
// word becomes "Unknown".
std::string HelloWord(std::string_view text);

// "hello=<user>+<host>+<client>+<version>&proto=<level>"; user and host pass HelloWord.
std::string HelloCommand(std::string_view user, std::string_view host, std::string_view client,
                         std::string_view version, int protocolLevel);

// Percent-encodes every byte outside the URL's unreserved characters, so that text a server
// sent (a category) cannot add arguments to the next request.
std::string UrlWord(std::string_view text);

// "GET <script>?cmd=cddb+query+<id>+<n>+<offsets>+<seconds>&<hello> HTTP/1.0\r\n\r\n".
// Positions hold the n track starts and the lead-out (at least two entries).
std::string QueryRequest(std::string_view scriptPath, std::uint32_t discId,
                         std::span<const CCDDBTrackPosition> positions, std::string_view hello);

// "GET <script>?cmd=cddb+read+<category>+<id>&<hello> HTTP/1.0\r\n\r\n".
std::string ReadRequest(std::string_view scriptPath, std::string_view category, std::uint32_t discId,
                        std::string_view hello);

// True when the script path can stand in a request line: it starts with "/" and holds no
// space and no control character.
bool IsUsableScriptPath(std::string_view scriptPath);

}  // namespace brisquel::cddb

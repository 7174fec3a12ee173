/*
 * Runs CDDB lookups, one connection per request. Query and Read follow the same path: reset the
 * result and error, check the arguments, set the deadline, send through Exchange, collect the
 * reply with ReadResponse, then skip the HTTP header and parse. deadlineMs_ is shared state that
 * Exchange and ReadResponse rely on, so it must be set before either runs. Failures go through
 * Fail, which stores the reason and returns false.
 */
#include "devicectl/cddb/CCDDB.h"

#include <algorithm>

#include "devicectl/cddb/CddbReply.h"
#include "devicectl/cddb/CddbRequest.h"
#include "devicectl/cddb/DiscToc.h"

namespace brisquel::cddb {
namespace {

// A line holding a single dot ends a list reply; the line break before it belongs to the match.
constexpr std::string_view kTerminator = "\r\n.\r\n";

// A query reply that is no list ends with its code line; it is complete once that line is.
bool IsCompleteSingleReply(std::string_view reply) {
    // The code line is looked for only after the blank line that ends the HTTP header, so the HTTP
    // status line is not taken for it.
    const auto headerEnd = reply.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) return false;
    const std::string_view body = reply.substr(headerEnd + 4);
    const int code = ReplyCode(body);
    // The line feed is required because a code may be readable before the rest of its line has
    // arrived.
    return code != -1 && !IsListCode(code) && body.find('\n') != std::string_view::npos;
}

}  // namespace

CCDDB::CCDDB(CddbOptions options, Clock& clock) : options_(std::move(options)), clock_(clock) {}

bool CCDDB::GetTrackPositions(std::vector<CCDDBTrackPosition>& positions, std::string_view drivePath) {
    return ReadDiscTrackPositions(drivePath, &positions);
}

std::uint32_t CCDDB::ComputeDiscId(std::span<const CCDDBTrackPosition> positions) {
    return cddb::ComputeDiscId(positions);
}

// User and host come through the virtual getters, so an override of either shows up in the command
// sent.
std::string CCDDB::GetHelloCommand() {
    return HelloCommand(GetUserName(), GetHostName(), kClientName, kClientVersion, kProtocolLevel);
}

std::string CCDDB::GetUserName() {
    return HelloWord(options_.helloUser.empty() ? "anonymous" : options_.helloUser);
}

std::string CCDDB::GetHostName() {
    return HelloWord(options_.helloHost.empty() ? "localhost" : options_.helloHost);
}

bool CCDDB::Fail(CddbError error) {
    lastError_ = error;
    return false;
}

// On success the connection stays open for the caller to read the reply from.
bool CCDDB::Exchange(const CddbSite& site, const std::string& request, CddbConnection& connection) {
    if (const CddbError error = connection.Connect(site.host, site.port, clock_, deadlineMs_);
        error != CddbError::None) {
        return Fail(error);
    }
    if (const CddbError error = connection.SendAll(request, clock_, deadlineMs_); error != CddbError::None) {
        return Fail(error);
    }
    return true;
}

bool CCDDB::Query(const CddbSite& site, std::uint32_t discId, std::span<const CCDDBTrackPosition> positions,
                  std::vector<CCDDBQueryResult>& results) {
    results.clear();
    lastError_ = CddbError::None;
    // Two positions are the least that make a disc: one track start and the lead-out.
    if (positions.size() < 2 || !IsUsableScriptPath(site.scriptPath)) return Fail(CddbError::InvalidArgument);
    // Fixed once for the whole exchange, so connecting, sending and reading share one time budget
    // instead of each getting its own.
    deadlineMs_ = clock_.NowMs() + options_.totalTimeoutMs;

    CddbConnection connection;
    if (!Exchange(site, QueryRequest(site.scriptPath, discId, positions, GetHelloCommand()), connection)) {
        return false;
    }
    std::string reply;
    if (!ReadResponse(connection, kTerminator, reply, kBlockSize, ResponseKind::Query)) {
        return Fail(CddbError::ProtocolNotSupported);
    }
    connection.Close();

    const int code = ParseQueryReply(SkipHttpHeader(reply), &results);
    // lastError_ is still None from the reset above, which lets the caller tell "no match" from a
    // failure.
    if (code == 202) return false;
    if (code != 200 && !IsListCode(code)) return Fail(CddbError::ProtocolNotSupported);
    return !results.empty();
}

bool CCDDB::Read(const CddbSite& site, std::string_view category, std::uint32_t discId, CddbRecord& record) {
    record = CddbRecord{};
    lastError_ = CddbError::None;
    if (category.empty() || !IsUsableScriptPath(site.scriptPath)) return Fail(CddbError::InvalidArgument);
    deadlineMs_ = clock_.NowMs() + options_.totalTimeoutMs;

    CddbConnection connection;
    if (!Exchange(site, ReadRequest(site.scriptPath, category, discId, GetHelloCommand()), connection)) {
        return false;
    }
    std::string reply;
    if (!ReadResponse(connection, kTerminator, reply, kBlockSize, ResponseKind::Read)) {
        return Fail(CddbError::ProtocolNotSupported);
    }
    connection.Close();

    const std::string_view body = SkipHttpHeader(reply);
    // The first body line carries the code and the record starts after it, so a reply without a
    // line end has no record to parse.
    const auto codeLineEnd = body.find('\n');
    if (!IsListCode(ReplyCode(body)) || codeLineEnd == std::string_view::npos) {
        return Fail(CddbError::ProtocolNotSupported);
    }
    if (!ParseXmcd(body.substr(codeLineEnd + 1), &record)) {
        // Parsing may have filled some fields before it failed; the reset keeps a partial record
        // from the caller.
        record = CddbRecord{};
        return Fail(CddbError::ProtocolNotSupported);
    }
    record.discId = discId;
    return true;
}

bool CCDDB::ReadResponse(CddbConnection& connection, std::string_view terminator, std::string& out,
                         std::size_t blockSize, ResponseKind kind) {
    out.clear();
    std::string buffer;
    buffer.reserve(blockSize);
    // At least one byte, since a zero-length read returns 0 and would be taken for a closed peer.
    std::vector<char> block(std::max<std::size_t>(blockSize, 1));
    // Keeps the bytes received so far for LastResponse before closing and setting the error.
    const auto fail = [&](CddbError error) {
        lastResponse_ = buffer;
        connection.Close();
        return Fail(error);
    };

    while (true) {
        const std::uint64_t now = clock_.NowMs();
        if (now >= deadlineMs_) return fail(CddbError::TimedOut);
        // The shorter of the two limits wins: with a read time-out of 10000 ms and 3000 ms left,
        // the wait is 3000. The check above rules out a negative difference.
        const auto wait =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(options_.readTimeoutMs, deadlineMs_ - now));
        switch (connection.WaitReadable(wait)) {
            case CddbConnection::Wait::TimedOut:
                return fail(CddbError::TimedOut);
            case CddbConnection::Wait::Failed:
                return fail(CddbError::ConnectionReset);
            case CddbConnection::Wait::Readable:
                break;
        }
        // One byte beyond the cap is allowed in so that an oversized reply can be told from one
        // that just fits. With 262144 bytes held, room is 1, and that byte triggers MessageTooLong
        // below. The buffer never exceeds the cap at this point, so room is at least 1.
        const std::size_t room = std::min(block.size(), kMaxReplyBytes + 1 - buffer.size());
        const std::ptrdiff_t got = connection.Read(std::span(block.data(), room));
        // Nothing came after all; going round again rechecks the deadline, so this cannot spin
        // past it.
        if (got == -2) continue;
        if (got == 0) return fail(CddbError::ConnectionReset);
        if (got < 0) return fail(CddbError::ConnectionReset);
        buffer.append(block.data(), static_cast<std::size_t>(got));

        // Searches the whole buffer, not just the new block, since the terminator may be split
        // between two reads.
        if (const auto end = buffer.find(terminator); end != std::string::npos) {
            buffer.resize(end);
            break;
        }
        if (kind == ResponseKind::Query && IsCompleteSingleReply(buffer)) break;
        if (buffer.size() > kMaxReplyBytes) return fail(CddbError::MessageTooLong);
    }
    // Copied before the move, which would leave buffer without its text.
    lastResponse_ = buffer;
    out = std::move(buffer);
    return true;
}

}  // namespace brisquel::cddb

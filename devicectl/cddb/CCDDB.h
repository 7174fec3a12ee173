#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "devicectl/cddb/CddbConnection.h"
#include "devicectl/cddb/CddbOptions.h"
#include "devicectl/cddb/CddbTypes.h"

namespace brisquel::cddb {

// Looks an audio CD up in a CDDB service over HTTP/1.0: the disc's track positions, its
// identifier, a query for matches and the read of one match's xmcd record. No proxy is used.
//
// Every network operation connects anew, bounds each wait by the read time-out and the whole
// exchange by the total time-out (both from the options, measured on the injected clock),
// caps the reply at kMaxReplyBytes and closes the connection before it returns. A failure
// returns false and leaves its reason in LastError(); the last reply text is kept in
// LastResponse(). One object serves one thread at a time.
class CCDDB {
public:
    static constexpr const char* kClientName = "MfcCDDB";
    static constexpr const char* kClientVersion = "1.27";
    static constexpr int kProtocolLevel = 5;
    static constexpr std::size_t kBlockSize = 4096;
    static constexpr std::size_t kMaxReplyBytes = 256 * 1024;

    enum class ResponseKind { Read = 0, Query = 1 };

    explicit CCDDB(CddbOptions options = LoadCddbOptions(), Clock& clock = SystemClock());
    virtual ~CCDDB() = default;
    CCDDB(const CCDDB&) = delete;
    CCDDB& operator=(const CCDDB&) = delete;

    // The n track starts and the lead-out of the audio CD in `drivePath` (a device node, or a
    // .cue/.toc image; empty: the system's default drive). False, with `positions` emptied,
    // when the disc cannot be read or holds no audio track.
    static bool GetTrackPositions(std::vector<CCDDBTrackPosition>& positions, std::string_view drivePath);

    static std::uint32_t ComputeDiscId(std::span<const CCDDBTrackPosition> positions);

    // The site the options name.
    CddbSite Site() const { return SiteOf(options_); }

    // Asks the site for matches of the disc; true when at least one result came. A reply of
    // 202 (no match) gives false with no error.
    bool Query(const CddbSite& site, std::uint32_t discId, std::span<const CCDDBTrackPosition> positions,
               std::vector<CCDDBQueryResult>& results);

    // Reads the xmcd record of one match. The record carries `discId` even where the
    // server's record names another.
    bool Read(const CddbSite& site, std::string_view category, std::uint32_t discId, CddbRecord& record);

    virtual std::string GetHelloCommand();
    // The hello's user and host words: the configured ones, else fixed anonymous words.
    virtual std::string GetUserName();
    virtual std::string GetHostName();

    // Reads a reply into `out` until `terminator` arrives (cut off), or, for a query, until
    // the code line of a reply that is no list is complete. False on silence longer than the
    // read time-out, on the end of the exchange's time, on a reply past kMaxReplyBytes and
    // when the peer closes first; the bytes that came are then kept as the last response.
    virtual bool ReadResponse(CddbConnection& connection, std::string_view terminator, std::string& out,
                              std::size_t blockSize, ResponseKind kind);

    CddbError LastError() const { return lastError_; }
    const std::string& LastResponse() const { return lastResponse_; }
    const CddbOptions& Options() const { return options_; }

private:
    // Connects and sends the request; false with the error set.
    bool Exchange(const CddbSite& site, const std::string& request, CddbConnection& connection);
    bool Fail(CddbError error);

    CddbOptions options_;
    Clock& clock_;
    std::uint64_t deadlineMs_ = 0;
    std::string lastResponse_;
    CddbError lastError_ = CddbError::None;
};

}  // namespace brisquel::cddb

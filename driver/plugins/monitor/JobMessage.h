#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The messages of a port's job socket (<the port's socket>.job), between the backend that
// feeds one job and the daemon that owns the port. One connection per job; each message is
// one datagram, numbers little-endian u32, texts a u16 byte count and UTF-8 bytes.
//   start: 1, job id, printer, user, title        -> result, 0, reasons (SentBack: the
//          job is not the running job's; the backend hands it back to the spooler)
//   data:  2, bytes (1 to 128 KiB)                -> result, bytes accepted, reasons
//   end:   3, flags (bit 0: the job was aborted)  -> result, 0, reasons
// Every reply carries the printer-state reasons and whether the daemon deleted the job; the
// backend offers what was not accepted again.
namespace brisquel::monitor {

enum class JobMessageKind : std::uint32_t { Start = 1, Data = 2, End = 3 };

// Large enough that one round trip carries many of the port's 4096-byte writes.
inline constexpr std::size_t kMaxJobDataBytes = 128 * 1024;
inline constexpr std::size_t kMaxJobTextBytes = 1024;
// The longest message: a data message (a start message is at most 4 + 4 + 3 * (2 + 1024)).
inline constexpr std::size_t kMaxJobMessageBytes = 4 + kMaxJobDataBytes;
static_assert(kMaxJobMessageBytes >= 4 + 4 + 3 * (2 + kMaxJobTextBytes));
inline constexpr std::uint32_t kJobEndAborted = 0x1;

enum class JobResult : std::uint32_t {
    Ok = 0,
    Failed = 1,        // a malformed message, a message out of order, a port that is not open
    NotReachable = 2,  // the printer cannot be reached and nobody chose to cancel
    Cancelled = 3,     // the job was deleted, or the user cancelled it at its start
    SentBack = 4,      // start only: a run holds the printer; the job waits at the spooler
};

// The status a job sent back shows at the spooler while it waits (its job-printer-state-message).
// The backend reports it first among the job's messages, at the error level: the one the
// scheduler keeps on a held job and lets no later message (a stopped filter's) replace. The
// daemon releases only jobs held with it.
inline constexpr std::string_view kSentBackStatus =
    "A disc run holds the printer: this print waits until the run on the printer ends.";

// Printer-state reasons, as bits of a reply.
inline constexpr std::uint32_t kReasonJobDeleted = 0x01;
inline constexpr std::uint32_t kReasonMediaEmpty = 0x02;
inline constexpr std::uint32_t kReasonMediaJam = 0x04;
inline constexpr std::uint32_t kReasonCoverOpen = 0x08;
inline constexpr std::uint32_t kReasonOffline = 0x10;

struct JobRequest {
    JobMessageKind kind = JobMessageKind::Data;
    std::uint32_t jobId = 0;           // start
    std::string printer{};             // start: not empty, no control characters
    std::string user{};                // start
    std::string title{};               // start
    std::vector<std::uint8_t> data{};  // data: 1 to kMaxJobDataBytes
    std::uint32_t endFlags = 0;        // end

    bool operator==(const JobRequest&) const = default;
};

struct JobReply {
    JobResult result = JobResult::Ok;
    std::uint32_t accepted = 0;
    std::uint32_t reasons = 0;

    bool operator==(const JobReply&) const = default;
};

// nullopt for a request that breaks the limits above.
std::optional<std::vector<std::uint8_t>> EncodeJobRequest(const JobRequest& request);
// The bytes a data message starts with; the data follows them. A sender can send the two as
// one message as they lie, with no copy of the data made for it.
std::array<std::uint8_t, 4> JobDataHeader();
// nullopt for a malformed request: unknown kind, a size that does not match, a text past its
// bound or with control characters, an empty printer, empty or oversized data.
std::optional<JobRequest> ParseJobRequest(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> EncodeJobReply(const JobReply& reply);
// nullopt unless exactly 12 bytes with a known result; unknown reason bits are dropped.
std::optional<JobReply> ParseJobReply(std::span<const std::uint8_t> bytes);

// The reasons' names as the scheduler knows them ("media-empty-error", ...), for STATE: lines;
// the deletion bit has none.
std::vector<std::string> ReasonKeywords(std::uint32_t reasons);
// Every keyword ReasonKeywords can give.
std::vector<std::string> AllReasonKeywords();

}  // namespace brisquel::monitor

/*
 * Turns job requests and replies into byte messages and back, with numbers written low byte first.
 * A request is a four-byte kind followed by what that kind carries; encoding and parsing both end
 * in the same validity check, so the two sides hold to the same limits. Parsing goes through a
 * bounds-checked cursor, and a malformed message gives nullopt, never a half-filled request.
 * Replies have a fixed size, and their reason bits map to keywords through one table.
 */
#include "driver/plugins/monitor/JobMessage.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace brisquel::monitor {
namespace {

// ParseJobReply masks with this, so a reason bit left out here never reaches the reply's reader.
constexpr std::uint32_t kKnownReasons =
    kReasonJobDeleted | kReasonMediaEmpty | kReasonMediaJam | kReasonCoverOpen | kReasonOffline;

// The table's order is the order of the keywords given out. kReasonJobDeleted has no entry, so it
// yields no keyword.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> kKeywords = {{
    {kReasonMediaEmpty, "media-empty-error"},
    {kReasonMediaJam, "media-jam-error"},
    {kReasonCoverOpen, "cover-open-report"},
    {kReasonOffline, "offline-report"},
}};

// Shifting makes the byte order independent of the host: 0x0102 goes out as 02 01 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The cast keeps bytes from 0x80 up, as in UTF-8 text, from turning negative where char is signed
// and being refused as control bytes.
bool TextOk(std::string_view text) {
    return text.size() <= kMaxJobTextBytes && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}

// The length takes two bytes, low one first: 300 goes out as 2C 01. A longer text than these can
// count would be cut short in its length only, so Valid must have passed it before.
void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.push_back(static_cast<std::uint8_t>(text.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    out.insert(out.end(), text.begin(), text.end());
}

// Holds a view, not a copy, so the bytes must outlive it. pos_ never passes the end, which keeps
// the size subtractions from wrapping.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> U32() {
        if (bytes_.size() - pos_ < 4) return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return value;
    }
    // A failure after the length was read leaves the position moved, so the message cannot be read
    // on from there.
    std::optional<std::string> Text() {
        if (bytes_.size() - pos_ < 2) return std::nullopt;
        const std::size_t size = bytes_[pos_] | static_cast<std::size_t>(bytes_[pos_ + 1]) << 8;
        pos_ += 2;
        if (size > kMaxJobTextBytes || bytes_.size() - pos_ < size) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
        pos_ += size;
        if (!TextOk(text)) return std::nullopt;
        return text;
    }
    std::span<const std::uint8_t> Rest() {
        auto rest = bytes_.subspan(pos_);
        pos_ = bytes_.size();
        return rest;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Only the printer must be named; user and title may be empty. End flags pass unchecked.
bool Valid(const JobRequest& r) {
    switch (r.kind) {
        case JobMessageKind::Start:
            return !r.printer.empty() && TextOk(r.printer) && TextOk(r.user) && TextOk(r.title);
        case JobMessageKind::Data:
            return !r.data.empty() && r.data.size() <= kMaxJobDataBytes;
        case JobMessageKind::End:
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeJobRequest(const JobRequest& request) {
    if (!Valid(request)) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(kMaxJobMessageBytes);
    PutU32(out, static_cast<std::uint32_t>(request.kind));
    switch (request.kind) {
        case JobMessageKind::Start:
            PutU32(out, request.jobId);
            PutText(out, request.printer);
            PutText(out, request.user);
            PutText(out, request.title);
            break;
        case JobMessageKind::Data:
            out.insert(out.end(), request.data.begin(), request.data.end());
            break;
        case JobMessageKind::End:
            PutU32(out, request.endFlags);
            break;
    }
    return out;
}

// Matches what EncodeJobRequest puts before the data, so header and piece sent together parse as
// one Data request. No size is checked here; that is left to the sender.
std::array<std::uint8_t, 4> JobDataHeader() {
    std::array<std::uint8_t, 4> header{};
    for (std::size_t i = 0; i < header.size(); ++i)
        header[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(JobMessageKind::Data) >> (8 * i));
    return header;
}

std::optional<JobRequest> ParseJobRequest(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxJobMessageBytes) return std::nullopt;
    Reader in(bytes);
    const auto kind = in.U32();
    if (!kind) return std::nullopt;
    JobRequest request;
    switch (*kind) {
        case static_cast<std::uint32_t>(JobMessageKind::Start): {
            request.kind = JobMessageKind::Start;
            const auto jobId = in.U32();
            auto printer = in.Text();
            auto user = in.Text();
            auto title = in.Text();
            // The reads above run on even after one fails; all are checked here, before any is
            // dereferenced. Bytes left over refuse the message too.
            if (!jobId || !printer || !user || !title || !in.AtEnd()) return std::nullopt;
            request.jobId = *jobId;
            request.printer = std::move(*printer);
            request.user = std::move(*user);
            request.title = std::move(*title);
            break;
        }
        case static_cast<std::uint32_t>(JobMessageKind::Data): {
            request.kind = JobMessageKind::Data;
            const auto rest = in.Rest();
            request.data.assign(rest.begin(), rest.end());
            break;
        }
        case static_cast<std::uint32_t>(JobMessageKind::End): {
            request.kind = JobMessageKind::End;
            const auto flags = in.U32();
            if (!flags || !in.AtEnd()) return std::nullopt;
            request.endFlags = *flags;
            break;
        }
        default:
            return std::nullopt;
    }
    // Catches what the reads let through: an empty printer name, and data that is empty or too
    // long.
    if (!Valid(request)) return std::nullopt;
    return request;
}

std::vector<std::uint8_t> EncodeJobReply(const JobReply& reply) {
    std::vector<std::uint8_t> out;
    PutU32(out, static_cast<std::uint32_t>(reply.result));
    PutU32(out, reply.accepted);
    PutU32(out, reply.reasons);
    return out;
}

std::optional<JobReply> ParseJobReply(std::span<const std::uint8_t> bytes) {
    // Exactly three numbers of four bytes, which is why the reads below are dereferenced
    // unchecked.
    if (bytes.size() != 12) return std::nullopt;
    Reader in(bytes);
    const std::uint32_t result = *in.U32();
    // Checked before the cast; SentBack has to stay the highest result for this bound to hold.
    if (result > static_cast<std::uint32_t>(JobResult::SentBack)) return std::nullopt;
    JobReply reply;
    reply.result = static_cast<JobResult>(result);
    reply.accepted = *in.U32();
    // Unknown reason bits are dropped rather than failing the reply.
    reply.reasons = *in.U32() & kKnownReasons;
    return reply;
}

std::vector<std::string> ReasonKeywords(std::uint32_t reasons) {
    std::vector<std::string> out;
    for (const auto& [bit, keyword] : kKeywords) {
        if (reasons & bit) out.emplace_back(keyword);
    }
    return out;
}

std::vector<std::string> AllReasonKeywords() {
    return ReasonKeywords(kKnownReasons);
}

}  // namespace brisquel::monitor

#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "driver/plugins/common/PipeClient.h"

// The messages of a port's claim socket (<the port's pipe socket>.claim), between the device
// library that runs a job on the unit and the daemon that owns the unit's printer port. One
// connection holds the claim; the claim ends with a release message or when the connection
// closes. Each message and each reply is one datagram of three little-endian u32: a code, a
// value and the id of the request. A reply carries the id of the request it answers, so that
// a client that gave up waiting for one knows it when it comes late; the client picks the ids
// (never 0).
//   claim:    1, 0      -> kClaimTaken, what the printer may hold (kHolds* bits); or
//                          kClaimHeldByAnother, the holder's uid
//   label:    2, job id -> kClaimOk, 1 when the job had been sent back to the spooler (it is
//                          released there again)
//   fed:      3, job id -> kClaimOk, kFedToPrinter when a document of that job went to the
//                          printer; a daemon that also tells how that document ended sets
//                          kFedTellsEnd, and kFedEndedWhole or kFedCutShort once it ended;
//                          one that tells the printer's word on its print sets
//                          kFedTellsPrint, and kFedPrinted, kFedNotPrinted or
//                          kFedPrintUnheard once that word is known
//   withdraw: 4, job id -> kClaimOk, 1 when a document of that job went to the printer
//   release:  5, 0      -> kClaimOk, 0
//   holds:    6, 0      -> kClaimOk, what the printer may hold now (kHolds* bits)
// Only the claim message may come on a connection that holds no claim: any other is answered
// kClaimFailed. A connection the daemon does not serve is answered once, with id 0, at once
// (kClaimRefused and why, kRefusedNotOperator), and closed.
namespace brisquel::driver {

enum class ClaimCode : std::uint32_t { Claim = 1, Label = 2, Fed = 3, Withdraw = 4, Release = 5, Holds = 6 };

inline constexpr std::uint32_t kClaimOk = 0;
inline constexpr std::uint32_t kClaimTaken = 0;
inline constexpr std::uint32_t kClaimRefused = 1;        // the daemon does not serve this user
inline constexpr std::uint32_t kClaimHeldByAnother = 2;  // another connection holds the claim
inline constexpr std::uint32_t kClaimFailed = 3;         // a message out of place

// The fed reply's value. kFedToPrinter alone is all a daemon that tells no ends says; the
// device library then judges a label's end by the spooler alone. A daemon with kFedTellsEnd
// says, once the document of the job it started on the port (for the spooler's own job of
// that id) has ended, whether it ended whole: its backend sent the end after the last of the
// data, the data ended between commands, after the print's end command, and the daemon cut
// nothing (kFedEndedWhole); or not (kFedCutShort: the backend went away or aborted, the job
// was ended for its silence or for a waiting label, the data ended inside a command or before
// the print's end). Neither bit while the document is still on its way. kFedDisturbed: some
// other document or write (a raw write, a transaction's packet, a command file, another job)
// reached the port between the job's admission and its end, so what the printer holds is not
// the label alone; the device library fails such a disc whatever else the reply says.
inline constexpr std::uint32_t kFedToPrinter = 0x1;
inline constexpr std::uint32_t kFedEndedWhole = 0x2;
inline constexpr std::uint32_t kFedCutShort = 0x4;
inline constexpr std::uint32_t kFedDisturbed = 0x8;
// kFedUnserved: a request of the job's filter on the pipe socket (one of its own packets: an
// item get or its job start) was answered busy or expired unserved while the job was a label
// of the claim, and none of them reached the printer after it, so a label the spooler ended
// unprinted failed for that, not at the spooler. A busy answer the filter asked again through
// is not said.
inline constexpr std::uint32_t kFedUnserved = 0x10;
// The printer's word on the print of that document (a label waits in the printer for its
// disc), from a daemon with kFedTellsPrint, once the document's session has ended: it printed
// it (kFedPrinted: after the document's end the printer said it holds no job, and reported
// nothing against the print before that), it did not (kFedNotPrinted: it reported a jam, a
// cancel, a printing failure or a stop, or the job was aborted or deleted at the printer), or
// no word came (kFedPrintUnheard: the printer stopped answering, or the document was cut
// short). None of the three while it is awaited. The device library counts a label printed
// only on kFedPrinted from such a daemon.
inline constexpr std::uint32_t kFedPrinted = 0x20;
inline constexpr std::uint32_t kFedNotPrinted = 0x40;
inline constexpr std::uint32_t kFedPrintUnheard = 0x80;
inline constexpr std::uint32_t kFedTellsPrint = 0x20000000;
inline constexpr std::uint32_t kFedTellsEnd = 0x40000000;

// The value of kClaimTaken and of the holds reply: what reached the printer's port since the
// printer was last seen empty (no print held, nothing on its way). A daemon that tells sets
// kHoldsTells; a reply without it (an older daemon) tells nothing, and the device library
// then judges by the printer's own status. kHoldsOutside: something that was not the run's
// reached the port since then, so the printer may hold a print that is not a label of the run
// and would put it on the run's next disc. kHoldsWaitedForPrint: the claim was granted only
// once a print under way had ended; kHoldsStoppedPrint: a print under way was stopped between
// commands so that the claim could be granted (both also set kHoldsOutside).
inline constexpr std::uint32_t kHoldsOutside = 0x1;
inline constexpr std::uint32_t kHoldsWaitedForPrint = 0x2;
inline constexpr std::uint32_t kHoldsStoppedPrint = 0x4;
inline constexpr std::uint32_t kHoldsTells = 0x40000000;

// Why a connection is refused (the value of its kClaimRefused).
inline constexpr std::uint32_t kRefusedNotOperator = 1;  // neither root nor an operator

// The id of the daemon's word about the connection itself, which answers no request.
inline constexpr std::uint32_t kClaimConnectionId = 0;

inline constexpr std::size_t kClaimMessageBytes = 12;

struct ClaimMessage {
    std::uint32_t code = 0;
    std::uint32_t value = 0;
    std::uint32_t id = kClaimConnectionId;
};

inline std::filesystem::path ClaimSocketPath(std::string_view portName) {
    auto path = PipeClient::SocketPath(portName);
    path += ".claim";
    return path;
}

inline std::array<std::uint8_t, kClaimMessageBytes> EncodeClaimMessage(ClaimMessage message) {
    std::array<std::uint8_t, kClaimMessageBytes> bytes{};
    const std::uint32_t words[] = {message.code, message.value, message.id};
    for (std::size_t word = 0; word < 3; ++word)
        for (std::size_t i = 0; i < 4; ++i)
            bytes[4 * word + i] = static_cast<std::uint8_t>(words[word] >> (8 * i));
    return bytes;
}

// nullopt unless exactly kClaimMessageBytes.
inline std::optional<ClaimMessage> ParseClaimMessage(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kClaimMessageBytes) return std::nullopt;
    std::uint32_t words[3] = {};
    for (std::size_t word = 0; word < 3; ++word)
        for (std::size_t i = 0; i < 4; ++i)
            words[word] |= static_cast<std::uint32_t>(bytes[4 * word + i]) << (8 * i);
    return ClaimMessage{words[0], words[1], words[2]};
}

}  // namespace brisquel::driver

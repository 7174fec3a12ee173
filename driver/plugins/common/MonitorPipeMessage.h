#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The messages of the language monitor's socket: one request and one reply per connection,
// each one datagram. Numbers are little-endian u32; names are UTF-16LE ending in a NUL unit.
//   1001 write now:   code, printer name, raw bytes        -> result, bytes written
//   1002 print file:  code, printer name, file path (+ the open file as a descriptor)
//                                                          -> result, 0
//   1003 transaction: code, reply size, printer name, packet -> result, reply packet
//   1015 job's transaction: code, reply size, job id, printer name, packet -> as 1003
//   1004 read:        code, size                           -> result, oldest queued packet
//   1005 ask user:    code, dialog id, job id, printer name -> 1006, answer (-1: nobody to ask)
//   1014 close dialogs: code, close or cancel, printer name -> 1007, dialogs closed
//   1016 print check: code, printer name                    -> 1007 when a file print would
//                     be taken now, 1009 while the printer is busy (nothing is printed)
namespace brisquel::driver {

enum PipeCode : std::uint32_t {
    kPipeWriteNow = 1001,
    kPipePrintFile = 1002,
    kPipeTransaction = 1003,
    kPipeRead = 1004,
    kPipeAskUser = 1005,
    kPipeReplyData = 1006,     // reply data follows
    kPipeAccepted = 1007,      // write or file print accepted
    kPipeNotReachable = 1008,  // the port could not be opened for the transaction
    kPipeBusy = 1009,          // job data is being written, or the port is claimed
    kPipeFailed = 1010,        // bad request, document not started, write failed
    kPipeNoReply = 1011,       // no reply packet in time
    kPipeNoSession = 1012,     // the port has no monitor port or status session
    kPipeUnavailable = 1013,   // (client side) the socket could not be reached
    kPipeCloseDialogs = 1014,
    // A transaction of one job's filter: the job's start on the port may still be coming (the
    // filter and the backend start together), and the transaction belongs after it.
    kPipeJobTransaction = 1015,
    // Whether a maintenance print would be taken now: asked before an action asks its user
    // anything, so that a busy printer is said at once.
    kPipePrintCheck = 1016,
};

inline constexpr std::size_t kMaxPipeMessageBytes = 4096;

// Request 1014's flag: how the printer's dialogs end.
inline constexpr std::uint32_t kCloseDialogsClose = 1;   // as a close from outside (result 1)
inline constexpr std::uint32_t kCloseDialogsCancel = 2;  // as the dialog's Cancel (result 2)
// Request 1005's answer when no notifier of the user is there to ask.
inline constexpr std::int32_t kNobodyToAsk = -1;

struct PipeRequest {
    std::uint32_t code = 0;
    std::uint32_t size = 0;          // 1003, 1015: the client's reply size; 1004: the wanted size;
                                     // 1014: kCloseDialogsClose or kCloseDialogsCancel
    std::string printerName;         // UTF-8
    std::string path;                // 1002, UTF-8
    std::vector<std::uint8_t> data;  // 1001: bytes to write; 1003, 1015: the request packet
    // True for a request that was only its code (4 bytes); the server answers such a 1001 or
    // 1002 with {1007, 0}.
    bool bare = false;
    std::uint32_t dialogId = 0;  // 1005
    std::uint32_t jobId = 0;     // 1005, 1015
};

// The request's bytes; nullopt for an unknown code or a message past kMaxPipeMessageBytes.
std::optional<std::vector<std::uint8_t>> EncodePipeRequest(const PipeRequest& request);
// The server's view of a received request; nullopt when it is malformed (shorter than its
// fixed part, a name without its NUL, an odd-length name area, an unknown code).
std::optional<PipeRequest> ParsePipeRequest(std::span<const std::uint8_t> bytes);

struct PipeReply {
    std::uint32_t result = 0;
    std::uint32_t value = 0;         // the second word of an 8-byte reply
    std::vector<std::uint8_t> data;  // what follows the result in a 1006 reply
};

// {result, value} as 8 bytes, or {1006, data...} when `data` is not empty.
std::vector<std::uint8_t> EncodePipeReply(const PipeReply& reply);
// nullopt when shorter than 4 bytes. A 1006 reply keeps its bytes after the result in
// `data`; any reply of 8 bytes or more also gives its second word in `value`.
std::optional<PipeReply> ParsePipeReply(std::span<const std::uint8_t> bytes);

// UTF-8 to UTF-16LE with a NUL unit, and back (invalid sequences become U+FFFD).
std::vector<std::uint8_t> EncodeUtf16Name(std::string_view utf8);
std::string DecodeUtf16(std::span<const std::uint8_t> utf16le);

}  // namespace brisquel::driver

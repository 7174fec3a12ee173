/*
 * The client end of the language monitor's socket. Each operation builds a PipeRequest, encodes it
 * and opens a new connection for it; all but PostAskUser then wait in Exchange for the one reply.
 * Results are PipeCode values: kPipeUnavailable means that no accepted connection was made, and 0
 * that it was made but gave no usable reply. The operations share the socket path, the default
 * reply timeout and the optional cancel flag.
 */
#include "driver/plugins/common/PipeClient.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "common/Paths.h"
#include "common/UserFile.h"
#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "platform/ipc/ConnectWaiting.h"

namespace brisquel::driver {

// socketPath_ is computed from the portName_ member, not from the moved-from parameter, so
// portName_ has to stay declared before it in the class.
PipeClient::PipeClient(std::string portName, Clock& clock)
    : portName_(std::move(portName)), socketPath_(SocketPath(portName_)), clock_(clock) {}

std::filesystem::path PipeClient::SocketPath(std::string_view portName) {
    std::string upper(portName);
    for (char& c : upper) {
        // Converts ASCII letters only, independent of the locale, so "lp0" and "LP0" reach the
        // same socket.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return paths::RuntimeFolder() / "qova" / EncodeNameComponent(upper);
}

bool PipeClient::TrustsPeer(const std::optional<ipc::PeerCredentials>& peer, uid_t self) {
    return peer && (peer->uid == 0 || peer->uid == self);
}

std::optional<ipc::SeqPacketSocket> PipeClient::Open() {
    // A full queue of connections is the busy pipe: the server is waited for, within kBusyWait.
    auto socket = ipc::ConnectWaiting(socketPath_, kBusyWait, clock_, cancel_);
    // Checked before anything is sent, so neither a request nor an open file goes to a server run
    // by another ordinary user. A peer without credentials is refused too.
    if (!socket || !TrustsPeer(socket->Peer(), ::geteuid())) return std::nullopt;
    return socket;
}

// `data` and `value` are written only once a reply has been parsed; on every earlier return they
// keep what the caller put there.
std::uint32_t PipeClient::Exchange(std::span<const std::uint8_t> message, int passFd,
                                   std::size_t replyCapacity, std::vector<std::uint8_t>* data,
                                   std::optional<std::chrono::milliseconds> timeout, std::uint32_t* value,
                                   const std::atomic<bool>* abandon) {
    auto socket = Open();
    if (!socket) return kPipeUnavailable;
    if (!socket->Send(message, passFd)) return 0;
    const std::chrono::milliseconds wait = timeout.value_or(replyTimeout_);
    // A caller's own flag replaces cancel_ for the reply wait only; Open has already connected
    // under cancel_.
    if (abandon == nullptr) abandon = cancel_;
    if (abandon != nullptr) {
        // The reply is waited for in slices, so that an abandon closes the connection soon.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // Tested before each poll, so a flag that is already set ends the wait even when a
            // reply has arrived.
            if (abandon->load()) return 0;
            pollfd p{socket->fd(), POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(kAbandonSlice.count()));
            if (n > 0) break;
            if (n < 0 && errno != EINTR) return 0;
            // Looked at after a slice has passed, so the wait can run over by up to about one
            // slice, and even a zero timeout polls once.
            if (std::chrono::steady_clock::now() >= deadline) return 0;
        }
    }
    auto bytes = socket->Receive(replyCapacity, wait);
    if (!bytes) return 0;
    auto reply = ParsePipeReply(*bytes);
    if (!reply) return 0;
    if (data != nullptr) *data = std::move(reply->data);
    if (value != nullptr) *value = reply->value;
    return reply->result;
}

std::int32_t PipeClient::AskUser(std::string_view printerName, std::uint32_t dialogId, std::uint32_t jobId) {
    PipeRequest request;
    request.code = kPipeAskUser;
    request.printerName = printerName;
    request.dialogId = dialogId;
    request.jobId = jobId;
    auto message = EncodePipeRequest(request);
    if (!message) return kNobodyToAsk;
    // A person answers: no time limit short of weeks; the monitor answers Cancel when it stops.
    std::uint32_t answer = 0;
    // Twenty days are 1,728,000,000 ms, which still fits a signed 32-bit count; 25 days would not.
    // The 8 bytes hold the result and the answer.
    const std::uint32_t result = Exchange(*message, -1, 8, nullptr, std::chrono::hours(24 * 20), &answer);
    // A failed exchange is reported just like the monitor's own -1, so the caller has one case to
    // handle.
    if (result != kPipeReplyData) return kNobodyToAsk;
    return static_cast<std::int32_t>(answer);
}

bool PipeClient::PostAskUser(std::string_view printerName, std::uint32_t dialogId, std::uint32_t jobId) {
    PipeRequest request;
    request.code = kPipeAskUser;
    request.printerName = printerName;
    request.dialogId = dialogId;
    request.jobId = jobId;
    auto message = EncodePipeRequest(request);
    if (!message) return false;
    auto socket = Open();
    // True means only that the question was sent. The answer is not read here.
    return socket && socket->Send(*message);
}

std::optional<std::uint32_t> PipeClient::CloseDialogs(std::string_view printerName, bool cancel) {
    PipeRequest request;
    request.code = kPipeCloseDialogs;
    request.size = cancel ? kCloseDialogsCancel : kCloseDialogsClose;
    request.printerName = printerName;
    auto message = EncodePipeRequest(request);
    if (!message) return std::nullopt;
    std::uint32_t count = 0;
    // The empty timeout selects replyTimeout_. Nullopt means that the request failed, while a
    // count of 0 means that it was accepted and no dialog was closed.
    if (Exchange(*message, -1, 8, nullptr, {}, &count) != kPipeAccepted) return std::nullopt;
    return count;
}

std::uint32_t PipeClient::PrintCheck(std::string_view printerName) {
    PipeRequest request;
    request.code = kPipePrintCheck;
    request.printerName = printerName;
    auto message = EncodePipeRequest(request);
    if (!message) return kPipeFailed;
    return Exchange(*message, -1, 8, nullptr);
}

std::uint32_t PipeClient::SendFile(std::string_view printerName, const std::filesystem::path& file,
                                   const std::atomic<bool>* abandon) {
    // The client opens the file with its own rights and hands the server the open file, so
    // the monitor never reads a file on anyone else's behalf.
    // Only a regular file, and the open never blocks (a FIFO named by mistake).
    ipc::UniqueFd fd(OpenUserFile(file, nullptr, std::numeric_limits<std::size_t>::max()).Release());
    if (!fd.valid()) return kPipeFailed;
    PipeRequest request;
    request.code = kPipePrintFile;
    request.printerName = printerName;
    request.path = file.string();
    auto message = EncodePipeRequest(request);
    if (!message) return kPipeFailed;
    // `fd` still owns the file during this call and closes it on return, so the descriptor is
    // valid while the message is sent.
    return Exchange(*message, fd.get(), 8, nullptr, {}, nullptr, abandon);
}

std::uint32_t PipeClient::Transact(std::string_view printerName, std::span<const std::uint8_t> requestPacket,
                                   std::vector<std::uint8_t>& reply, std::size_t capacity,
                                   std::uint32_t jobId) {
    // Cleared first, so that an early return leaves no packet of an earlier call in `reply`.
    reply.clear();
    PipeRequest request;
    // Job id 0 stands for no job and selects the plain transaction, whose message has no job id
    // word.
    request.code = jobId != 0 ? kPipeJobTransaction : kPipeTransaction;
    // The reply starts with its 4-byte result, so a packet capacity of 60 asks for 64 bytes.
    // Exchange below is given the same sum.
    request.size = static_cast<std::uint32_t>(capacity + 4);
    request.jobId = jobId;
    request.printerName = printerName;
    request.data.assign(requestPacket.begin(), requestPacket.end());
    auto message = EncodePipeRequest(request);
    if (!message) return kPipeFailed;
    std::vector<std::uint8_t> data;
    const std::uint32_t result = Exchange(*message, -1, capacity + 4, &data);
    if (data.size() > capacity) data.resize(capacity);
    // ParsePipeReply fills the data only for kPipeReplyData, so with any other result `reply` ends
    // up empty.
    reply = std::move(data);
    return result;
}

}  // namespace brisquel::driver

#include "driver/plugins/common/PipeClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "common/Paths.h"
#include "common/UserFile.h"
#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/PrinterQueue.h"

namespace brisquel::driver {

PipeClient::PipeClient(std::string portName, Clock& clock)
    : portName_(std::move(portName)), socketPath_(SocketPath(portName_)), clock_(clock) {}

std::filesystem::path PipeClient::SocketPath(std::string_view portName) {
    std::string upper(portName);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return paths::RuntimeFolder() / "qova" / EncodeNameComponent(upper);
}

bool PipeClient::TrustsPeer(const std::optional<ipc::PeerCredentials>& peer, uid_t self) {
    return peer && (peer->uid == 0 || peer->uid == self);
}

std::optional<ipc::SeqPacketSocket> PipeClient::Open() {
    const std::uint64_t deadline = clock_.NowMs() + static_cast<std::uint64_t>(kBusyWait.count());
    for (;;) {
        int number = 0;
        auto socket = ipc::SeqPacketSocket::Connect(socketPath_, &number);
        if (socket) {
            if (!TrustsPeer(socket->Peer(), ::geteuid())) return std::nullopt;
            return socket;
        }
        // A full queue of connections is the busy pipe: wait for the server, then try again.
        if (number != EAGAIN || clock_.NowMs() >= deadline) return std::nullopt;
        clock_.SleepFor(std::chrono::milliseconds(50));
    }
}

std::uint32_t PipeClient::Exchange(std::span<const std::uint8_t> message, int passFd,
                                   std::size_t replyCapacity, std::vector<std::uint8_t>* data) {
    auto socket = Open();
    if (!socket) return kPipeUnavailable;
    if (!socket->Send(message, passFd)) return 0;
    auto bytes = socket->Receive(replyCapacity, replyTimeout_);
    if (!bytes) return 0;
    auto reply = ParsePipeReply(*bytes);
    if (!reply) return 0;
    if (data != nullptr) *data = std::move(reply->data);
    return reply->result;
}

std::uint32_t PipeClient::SendFile(std::string_view printerName, const std::filesystem::path& file) {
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
    return Exchange(*message, fd.get(), 8, nullptr);
}

std::uint32_t PipeClient::Transact(std::string_view printerName, std::span<const std::uint8_t> requestPacket,
                                   std::vector<std::uint8_t>& reply, std::size_t capacity) {
    reply.clear();
    PipeRequest request;
    request.code = kPipeTransaction;
    request.size = static_cast<std::uint32_t>(capacity + 4);
    request.printerName = printerName;
    request.data.assign(requestPacket.begin(), requestPacket.end());
    auto message = EncodePipeRequest(request);
    if (!message) return kPipeFailed;
    std::vector<std::uint8_t> data;
    const std::uint32_t result = Exchange(*message, -1, capacity + 4, &data);
    if (data.size() > capacity) data.resize(capacity);
    reply = std::move(data);
    return result;
}

}  // namespace brisquel::driver

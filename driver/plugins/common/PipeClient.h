#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::driver {

// The client side of the language monitor's socket for one port. Every request opens a fresh
// connection, sends one message and reads one reply. The server must run as root or as this
// user (checked with SO_PEERCRED); any other peer is treated as no monitor at all.
class PipeClient {
public:
    // How long a client waits while the server's queue of connections is full.
    static constexpr std::chrono::milliseconds kBusyWait{5000};
    // How soon an abandoned file print closes its connection.
    static constexpr std::chrono::milliseconds kAbandonSlice{50};

    explicit PipeClient(std::string portName, Clock& clock = SystemClock());

    // The socket of a port: RuntimeFolder()/qova/<port name upper-cased, with '/', '\', '%'
    // and control bytes written as %XX>. Port names compare without regard to ASCII case.
    static std::filesystem::path SocketPath(std::string_view portName);

    // Whether a server with these credentials (nothing: they could not be read) is the
    // monitor this user may talk to: one running as root or as `self`.
    static bool TrustsPeer(const std::optional<ipc::PeerCredentials>& peer, uid_t self);

    const std::string& portName() const { return portName_; }
    const std::filesystem::path& socketPath() const { return socketPath_; }

    // How long to wait for a reply (a transaction may take the server about ten seconds).
    void SetReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }
    // Once `cancel` is set (a filter's job is cancelled: the scheduler's SIGTERM), every wait
    // of a request, for room at the socket as for its reply, ends within kAbandonSlice and
    // the request counts as failed. Outlives the client; null: no such flag.
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // Request 1002 with the file open for reading passed along. Gives the reply's result, 0
    // when sending or reading failed, 1010 when the file cannot be opened, 1013 when the
    // socket cannot be reached. Once `abandon` (when given) is set, the wait for the reply
    // ends and the connection is closed: a print that has not started then prints nothing.
    std::uint32_t SendFile(std::string_view printerName, const std::filesystem::path& file,
                           const std::atomic<bool>* abandon = nullptr);

    // Request 1003, or 1015 naming the job `jobId` (a job's filter): the reply size sent is
    // capacity + 4; `reply` gets the bytes after the result, cut to `capacity`. Gives the
    // result (0 and 1013 as above).
    std::uint32_t Transact(std::string_view printerName, std::span<const std::uint8_t> request,
                           std::vector<std::uint8_t>& reply, std::size_t capacity, std::uint32_t jobId = 0);

    // Request 1005: asks the user of the job `jobId` (through the notifier of that user's
    // desktop) the question of dialog `dialogId`; waits as long as a person takes. Gives the
    // dialog's answer, kNobodyToAsk when nobody can be asked, and kNobodyToAsk as well when
    // the monitor cannot be reached or gives no answer.
    std::int32_t AskUser(std::string_view printerName, std::uint32_t dialogId, std::uint32_t jobId);
    // Request 1005 without waiting for the answer: the monitor puts the question on the user's
    // desktop, where it stays (for a dialog that runs on while the caller goes on); its answer
    // is let go. True when the monitor took the request.
    bool PostAskUser(std::string_view printerName, std::uint32_t dialogId, std::uint32_t jobId);

    // Request 1014: ends every dialog of the printer that the monitor shows, as a close from
    // outside (`cancel` false) or as their Cancel. Gives how many were open; nullopt when the
    // monitor cannot be reached or refused the request.
    std::optional<std::uint32_t> CloseDialogs(std::string_view printerName, bool cancel);

    // Request 1016: whether a file print would be taken now. Gives kPipeAccepted, kPipeBusy
    // while the printer is busy, and another result (0, 1010, 1013 as above) when the monitor
    // cannot say (one that does not know the request gives no answer).
    std::uint32_t PrintCheck(std::string_view printerName);

private:
    std::optional<ipc::SeqPacketSocket> Open();
    std::uint32_t Exchange(std::span<const std::uint8_t> message, int passFd, std::size_t replyCapacity,
                           std::vector<std::uint8_t>* data,
                           std::optional<std::chrono::milliseconds> timeout = {},
                           std::uint32_t* value = nullptr, const std::atomic<bool>* abandon = nullptr);

    std::string portName_;
    std::filesystem::path socketPath_;
    Clock& clock_;
    std::chrono::milliseconds replyTimeout_{60000};
    const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace brisquel::driver

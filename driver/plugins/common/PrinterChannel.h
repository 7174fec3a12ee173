#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/common/PipeClient.h"
#include "platform/spooler/Spooler.h"

namespace brisquel::driver {

// The way the driver's parts reach one printer through the language monitor: status packet
// transactions and file prints over the port's socket.
class PrinterChannel {
public:
    static constexpr std::size_t kReplyCapacity = 2048;
    static constexpr std::string_view kBusyText =
        "This functionality is not available while printer is busy.";
    static constexpr std::string_view kNoCommunicationText = "Communication Not Available";

    // Shows a message to the user: caption (the printer name) and text, with an OK button.
    using MessageHandler = std::function<void(std::string_view caption, std::string_view text)>;

    PrinterChannel(std::string printerName, std::string portName, Clock& clock = SystemClock());
    // Made from the spooler's description of the queue (its port is the device URI).
    static std::optional<PrinterChannel> ForPrinter(spooler::Spooler& spooler, std::string_view printerName,
                                                    std::string* error = nullptr);

    const std::string& printerName() const { return printerName_; }
    const std::string& portName() const { return portName_; }
    PipeClient& client() { return client_; }
    // The job whose filter transacts through this channel (0: none): its transactions name it,
    // so that the monitor serves them after that job's start on the port.
    void SetJobId(std::uint32_t jobId) { jobId_ = jobId; }

    struct Reply {
        bool answered = false;         // a complete reply that answers the request came back
        int itemCount = 0;             // its items (valid when answered)
        std::uint32_t pipeResult = 0;  // the socket's result code
        BidiPacket packet;             // the reply (valid when answered)
    };
    // Sends `request` with the reply-wanted flag and examines the first packet of the reply:
    // it must fit the reply, answer the request (same kind and selector, or flag 0x80) and
    // not be a fragment (0x20).
    Reply Transact(BidiPacket request);

    // Request 1002; true on 1007. On 1009 and 1010 `messages` (when given) shows the busy or
    // the no-communication message, captioned with the printer name. `abandon`: as
    // PipeClient::SendFile takes it.
    bool SendFile(const std::filesystem::path& file, const MessageHandler& messages = {},
                  const std::atomic<bool>* abandon = nullptr);

    // Request 1016: kPipeBusy while the monitor would refuse a file print as the printer's
    // being busy (PipeClient::PrintCheck).
    std::uint32_t PrintCheck() { return client_.PrintCheck(printerName_); }

private:
    std::string printerName_;
    std::string portName_;
    PipeClient client_;
    std::uint32_t jobId_ = 0;
};

// One get-one-item transaction. The value comes apart from the outcome: every 32-bit value,
// 0xFFFFFFFF included, is a value the printer may report.
struct ItemResult {
    bool ok = false;  // the printer answered and the reply held an item
    int itemCount = 0;
    std::uint32_t value = 0;  // the first item's number (valid when ok)
    std::uint32_t pipeResult = 0;
};
ItemResult GetItem(PrinterChannel& channel, std::uint16_t key);
// The outcome of a get-one-item transaction from its reply.
ItemResult ItemFromReply(const PrinterChannel::Reply& reply);

// Prints a status packet as a one-page RAW job ("Inkjet Download"; the 2-byte payload 1B 7A is
// "No Document Name"). A queue on the port "FILE:" is skipped with success.
bool SendPacketAsRawJob(spooler::Spooler& spooler, const spooler::PrinterInfo& printer,
                        std::span<const std::uint8_t> packet, std::string* error = nullptr);

}  // namespace brisquel::driver

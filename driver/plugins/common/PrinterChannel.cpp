/*
 * Carries status packets and file prints to one printer through the port's PipeClient, and turns
 * raw replies into checked results. GetItem builds a request, Transact sends it and accepts the
 * reply only if its framing and its answer fit, and ItemFromReply then takes the first item's
 * number. A reply that fails a check comes back with answered false beside the pipe result, so
 * callers can tell a bad reply from a failed exchange. SendPacketAsRawJob goes another way,
 * through the spooler as a print job.
 */
#include "driver/plugins/common/PrinterChannel.h"

#include <algorithm>
#include <vector>

#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::driver {

// The client is built from the member portName_, since the parameter has been moved from by then;
// portName_ must therefore stay declared before client_.
PrinterChannel::PrinterChannel(std::string printerName, std::string portName, Clock& clock)
    : printerName_(std::move(printerName)), portName_(std::move(portName)), client_(portName_, clock) {}

std::optional<PrinterChannel> PrinterChannel::ForPrinter(spooler::Spooler& spooler,
                                                         std::string_view printerName, std::string* error) {
    auto info = spooler.GetPrinter(printerName, error);
    if (!info) return std::nullopt;
    return PrinterChannel(info->name, PortName(*info));
}

PrinterChannel::Reply PrinterChannel::Transact(BidiPacket request) {
    Reply result;
    request.SetFlags(request.flags() | BidiPacket::kFlagReplyWanted);
    std::vector<std::uint8_t> bytes;
    result.pipeResult = client_.Transact(printerName_, request.bytes(), bytes, kReplyCapacity, jobId_);
    if (result.pipeResult != kPipeReplyData) return result;

    // Bytes ahead of the first start byte are skipped, so the packet need not begin the reply.
    auto start = std::find(bytes.begin(), bytes.end(), BidiPacket::kStartByte);
    const auto at = static_cast<std::size_t>(start - bytes.begin());
    // The packet must fit what came back: its length field there, and no more bytes declared
    // than were received.
    if (start == bytes.end() || bytes.size() - at < 3) return result;
    // The length is two bytes, high byte first, and leaves out the start byte and itself, hence
    // the 3 added: with 00 0A after the start byte the whole packet is 10 + 3 = 13 bytes.
    const std::size_t whole = static_cast<std::size_t>((bytes[at + 1] << 8) | bytes[at + 2]) + 3;
    if (whole > bytes.size() - at) return result;

    BidiPacket reply = BidiPacket::Parse(std::span<const std::uint8_t>(bytes).subspan(at, whole));
    if (!reply.Answers(request) || (reply.flags() & BidiPacket::kFlagMoreFragments) != 0) return result;
    result.answered = true;
    result.itemCount = static_cast<int>(reply.items().size());
    result.packet = std::move(reply);
    return result;
}

bool PrinterChannel::SendFile(const std::filesystem::path& file, const MessageHandler& messages,
                              const std::atomic<bool>* abandon) {
    const std::uint32_t result = client_.SendFile(printerName_, file, abandon);
    if (result == kPipeAccepted) return true;
    if (messages) {
        if (result == kPipeBusy) messages(printerName_, kBusyText);
        if (result == kPipeFailed) messages(printerName_, kNoCommunicationText);
    }
    return false;
}

ItemResult GetItem(PrinterChannel& channel, std::uint16_t key) {
    return ItemFromReply(channel.Transact(GetItemPacket(key)));
}

ItemResult ItemFromReply(const PrinterChannel::Reply& reply) {
    ItemResult result;
    result.pipeResult = reply.pipeResult;
    if (!reply.answered || reply.packet.items().empty()) return result;
    result.itemCount = reply.itemCount;
    const BidiItem& first = reply.packet.items().front();
    // A first item that is not a number leaves ok false, though itemCount already tells how many
    // items came.
    if (!first.IsNumber()) return result;
    result.ok = true;
    result.value = first.value;
    return result;
}

bool SendPacketAsRawJob(spooler::Spooler& spooler, const spooler::PrinterInfo& printer,
                        std::span<const std::uint8_t> packet, std::string* error) {
    const std::string port = PortName(printer);
    std::string lower = port;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "file:") return true;
    const bool bare = packet.size() == 2 && packet[0] == 0x1B && packet[1] == 0x7A;
    return spooler.SubmitRaw(printer.name, bare ? "No Document Name" : "Inkjet Download", packet, error)
        .has_value();
}

}  // namespace brisquel::driver

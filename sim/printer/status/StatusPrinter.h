#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "driver/plugins/common/BidiItem.h"
#include "driver/plugins/common/BidiPacket.h"
#include "sim/printer/status/StatusReports.h"

namespace brisquel::sim {

// The status side of the virtual printer: it reads the status packets the host writes to the
// port and answers every packet that asks for a reply, keeps the item table that the host
// reads and sets, sleeps and wakes, counts ink, and sends status reports on a test's script.
// Faults on request: fragmented replies, silence, a dropped connection.
//
// Bytes go in through Write() and come out through Read(), as they would on the port; the
// transport around it (a socket, a pseudo-terminal) belongs to the test. Thread-safe.
class StatusPrinter {
public:
    StatusPrinter();

    // Bytes the host wrote to the port. Complete packets are handled at once; bytes before a
    // start byte are skipped and a packet cut short waits for the rest.
    void Write(std::span<const std::uint8_t> bytes);
    // Up to `max` bytes that the printer has sent and the host has not read yet.
    std::vector<std::uint8_t> Read(std::size_t max = SIZE_MAX);
    std::size_t Pending() const;

    // The item table.
    void SetItem(const driver::BidiItem& item);
    std::optional<driver::BidiItem> Item(std::uint16_t key) const;
    std::uint32_t ItemValue(std::uint16_t key, std::uint32_t defaultValue = 0) const;

    // Asleep, the printer answers nothing but the wake packet (item 0x0011 reads 3).
    void Sleep();
    bool Asleep() const;

    // Sends a status report while status reporting is on (false, and nothing sent, when off).
    bool EmitStatus(StatusReport report, std::uint8_t byte18 = 0);
    void EmitStop();
    bool StatusReporting() const;

    // A cartridge put into slot 0 (left) or 1 (right): the detected code and the
    // new-cartridge flag are set.
    void InsertCartridge(int slot, std::uint32_t cartridgeType);
    // Dots printed: black to 0x0400, colours to the declared colour cartridge's counters
    // (0x0401.., or 0x0404.. for photo, 0x0407.. for alternate colour).
    void ConsumeInk(std::uint32_t black, std::uint32_t cyan, std::uint32_t magenta, std::uint32_t yellow);

    // The job status query answers "active" this many times, then "done" (default 0).
    void SetJobActiveAnswers(int count);
    // A print the printer held has left it: `report` (a jam, a cancel) goes out first, then
    // the job status query answers "active" `jobActiveAnswers` times (unchanged when unset),
    // as one change of the printer's state, so that no answer of the new state comes before
    // its report. A jam the printer meets while it answers nothing (offline) stands, and is
    // reported once it answers again, while status reporting is still on.
    void PrintLeft(std::optional<StatusReport> report, std::optional<int> jobActiveAnswers);
    // Replies go out in two fragments, the first flagged 0x20.
    void SetFragmentReplies(bool on);
    // Silent: no replies and no reports at all.
    void SetSilent(bool on);
    // The printer goes away; the transport closes the connection when it sees this.
    void Disconnect();
    bool Disconnected() const;

    // Every packet the host sent, in order.
    std::vector<driver::BidiPacket> Received() const;

private:
    void Handle(const driver::BidiPacket& packet);
    void Reply(std::vector<std::uint8_t> packet);
    void Send(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> ItemReply(std::uint8_t selectorLast, const std::vector<driver::BidiItem>& items,
                                        bool counted) const;

    mutable std::mutex mutex_;
    std::map<std::uint16_t, driver::BidiItem> items_;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> output_;
    std::vector<driver::BidiPacket> received_;
    bool asleep_ = false;
    bool reporting_ = false;
    bool fragments_ = false;
    bool silent_ = false;
    bool disconnected_ = false;
    int jobActiveAnswers_ = 0;
    std::vector<std::vector<std::uint8_t>> standing_;  // reports met while silent
};

}  // namespace brisquel::sim

/*
 * Plays the printer's end of the status channel. Write gathers host bytes, cuts out whole packets
 * and passes each to Handle, which changes the item table and the flags and queues answers through
 * Reply and Send; Read takes the queued bytes out. The scripted events, such as EmitStatus,
 * PrintLeft and InsertCartridge, work on the same state from the test's side. Public methods lock
 * `mutex_`, and the private ones expect it to be held already.
 */
#include "sim/printer/status/StatusPrinter.h"

#include <algorithm>

#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::sim {
namespace {

using driver::BidiItem;
using driver::BidiPacket;
namespace items = driver::items;

// Values of the printer state item; waking sets it back to 0.
constexpr std::uint8_t kAsleep = 3;
constexpr std::uint8_t kCoverOpen = 4;

// The two length bytes stay zero here, because the body is still to be added; Reply fills them in.
// The selector starts at byte 5.
std::vector<std::uint8_t> Header(std::uint8_t kind, std::initializer_list<std::uint8_t> selector) {
    std::vector<std::uint8_t> p;
    p.reserve(BidiPacket::kMaxBytes);
    p = {0xA5, 0, 0, 0x00, kind};
    for (std::uint8_t b : selector) p.push_back(b);
    return p;
}

// The length leaves out the first three bytes, so a packet of 8 bytes gets 00 05.
void FixLength(std::vector<std::uint8_t>& p) {
    const std::size_t length = p.size() - 3;
    p[1] = static_cast<std::uint8_t>(length >> 8);
    p[2] = static_cast<std::uint8_t>(length & 0xFF);
}

// Both ends are given to std::equal, so a selector that merely begins with the wanted bytes does
// not match.
bool SelectorIs(const BidiPacket& p, std::initializer_list<std::uint8_t> selector) {
    const auto s = p.selector();
    return std::equal(s.begin(), s.end(), selector.begin(), selector.end());
}

}  // namespace

StatusPrinter::StatusPrinter() {
    auto set = [this](std::uint16_t key, std::uint8_t size, std::uint32_t value) {
        items_[key] = BidiItem::Number(key, size, value);
    };
    set(items::kPrinterState, 1, 0);
    set(items::kAlertStatus, 2, 0);
    set(items::kDeviceIdentifier, 4, driver::kDeviceIdentifier);
    set(items::kSyncRequest, 1, 0);
    set(items::kDeclaredLeft, 1, driver::CartridgeCode(driver::kDefaultLeftCartridge));
    set(items::kDetectedFirst, 1, driver::CartridgeCode(driver::kDefaultLeftCartridge));
    set(items::kNewLeft, 1, 0);
    set(items::kDeclaredRight, 1, driver::CartridgeCode(driver::kDefaultRightCartridge));
    set(items::kDetectedSecond, 1, driver::CartridgeCode(driver::kDefaultRightCartridge));
    set(items::kNewRight, 1, 0);
    // A key must be in the table for a query to find it, so these ranges are filled before the
    // host first asks.
    for (std::uint16_t key = 0x0300; key <= 0x0305; ++key) set(key, 1, 10);
    for (std::uint16_t key = 0x0320; key <= 0x0326; ++key) set(key, 1, 10);
    for (std::uint16_t key = 0x0400; key <= 0x0409; ++key) set(key, 4, 0);
    const std::uint8_t deviceId[] = {'Q', 'O', 'V', 'A', '-', 'S', 'I', 'M'};
    items_[items::kDeviceId] = BidiItem::Raw(items::kDeviceId, deviceId);
}

void StatusPrinter::Write(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    for (;;) {
        // With no start byte in the buffer, `start` is the end and everything is dropped, which
        // the size test below then turns into a return.
        auto start = std::find(input_.begin(), input_.end(), BidiPacket::kStartByte);
        input_.erase(input_.begin(), start);
        if (input_.size() < 4) return;
        const std::size_t whole = static_cast<std::size_t>((input_[1] << 8) | input_[2]) + 3;
        if (whole > BidiPacket::kMaxBytes || whole < 5) {
            // Only the start byte goes, not the length it claimed, so a real packet that begins
            // within those bytes is still found.
            input_.erase(input_.begin());  // not a packet of ours: look for the next start byte
            continue;
        }
        if (input_.size() < whole) return;
        const BidiPacket packet = BidiPacket::Parse(std::span<const std::uint8_t>(input_).first(whole));
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(whole));
        if (packet.Empty()) continue;
        // Recorded before Handle decides, so Received() also shows packets that a sleeping printer
        // ignored.
        received_.push_back(packet);
        Handle(packet);
    }
}

// Runs with `mutex_` held by Write. The mutex is not recursive, so this must use `items_`
// directly; calling SetItem or Item from here would lock it a second time.
void StatusPrinter::Handle(const BidiPacket& packet) {
    const bool wantsReply = (packet.flags() & BidiPacket::kFlagReplyWanted) != 0;
    // Asleep, a packet is dropped before it can change anything: items it sets are not stored,
    // even if it wants no reply.
    if (asleep_ && !packet.IsWake()) return;
    const auto raw = packet.bytes();

    switch (packet.kind()) {
        case BidiPacket::kKindItems:
            if (packet.IsWake()) {
                asleep_ = false;
                items_[items::kPrinterState] = BidiItem::Number(items::kPrinterState, 1, 0);
                if (wantsReply) Reply(Header(0xE0, {0x83, 0x00, 0x01}));
            } else if (SelectorIs(packet, {0x73, 0x01})) {
                // Byte 8 switches reporting: 0x10 turns it on, and another value or a packet too
                // short to hold it turns it off. This happens whether or not a reply is wanted.
                reporting_ = raw.size() > 8 && raw[8] == 0x10;
                if (wantsReply) {
                    auto reply = Header(0xE0, {0x73, 0x01});
                    reply.push_back(0x01);
                    reply.push_back(reporting_ ? 0x10 : 0x00);
                    Reply(reply);
                }
            } else if (SelectorIs(packet, {0x81, 0x00, 0x02})) {
                // The key is big-endian in bytes 8 and 9. An unknown key or a packet too short for
                // one is still answered, with no item in the reply.
                std::vector<BidiItem> found;
                if (raw.size() >= 10) {
                    const auto key = static_cast<std::uint16_t>((raw[8] << 8) | raw[9]);
                    if (auto it = items_.find(key); it != items_.end()) found.push_back(it->second);
                }
                if (wantsReply) Reply(ItemReply(0x02, found, false));
            } else if (SelectorIs(packet, {0x81, 0x00, 0xFF})) {
                // The map gives the items in ascending key order, so when they do not all fit in
                // one packet, it is the highest keys that ItemReply leaves out.
                std::vector<BidiItem> all;
                for (const auto& [key, item] : items_) all.push_back(item);
                if (wantsReply) Reply(ItemReply(0xFF, all, true));
            } else if (SelectorIs(packet, {0x81, 0x00, 0x01})) {
                // A key not in the table yet is added. The reply carries a count of zero and no
                // items.
                for (const BidiItem& item : packet.items()) items_[item.key] = item;
                if (wantsReply) Reply(ItemReply(0x01, {}, true));
            } else if (wantsReply) {
                // Other selectors are acknowledged by sending the selector back without data.
                auto reply = Header(0xE0, {});
                for (std::uint8_t b : packet.selector()) reply.push_back(b);
                Reply(reply);
            }
            break;
        case BidiPacket::kKindJob:
            if (SelectorIs(packet, {0x02})) {
                // Only a query that is answered uses up an "active" answer: with the counter at 2,
                // two answered queries say active and the third says done.
                if (!wantsReply) break;
                if (jobActiveAnswers_ > 0) {
                    --jobActiveAnswers_;
                    Reply(JobActiveReply());
                } else {
                    Reply(JobDoneReply());
                }
            } else if (wantsReply) {
                // The request is echoed with its flags cleared, so the answer does not itself ask
                // for a reply.
                std::vector<std::uint8_t> reply(raw.begin(), raw.end());
                reply[3] = 0x00;
                Reply(reply);
            }
            break;
        case BidiPacket::kKindSession:
            // The session-end command is answered only with the payload the printer expects.
            if (raw.size() > 5 && raw[5] == 0x04 &&
                !std::equal(raw.begin() + 6, raw.end(), driver::kSessionEndPayload.begin(),
                            driver::kSessionEndPayload.end())) {
                // Leaves without an answer even when one was wanted. Other session packets fall
                // through to the plain acknowledgement below.
                break;
            }
            [[fallthrough]];
        default:
            if (wantsReply) {
                auto reply = Header(packet.kind(), {});
                // The acknowledgement repeats the kind and the first body byte. That makes 6 bytes
                // at most, which Reply never fragments.
                if (raw.size() > 5) reply.push_back(raw[5]);
                Reply(reply);
            }
            break;
    }
}

// Builds a reply from as many items, in list order, as fit in one packet. The items gather in
// `body` first, because the count stands before them and is known only after the loop.
std::vector<std::uint8_t> StatusPrinter::ItemReply(std::uint8_t selectorLast,
                                                   const std::vector<BidiItem>& list, bool counted) const {
    auto reply = Header(0xE0, {0x81, 0x00, selectorLast});
    std::vector<std::uint8_t> body;
    std::size_t count = 0;
    for (const BidiItem& item : list) {
        // The 2 keeps room for the count, also in replies that carry none. The first item that
        // does not fit ends the list, even if a later one would be smaller.
        if (reply.size() + 2 + body.size() + item.WireSize() > BidiPacket::kMaxBytes) break;
        item.AppendTo(body);
        ++count;
    }
    if (counted) {
        reply.push_back(static_cast<std::uint8_t>(count >> 8));
        reply.push_back(static_cast<std::uint8_t>(count & 0xFF));
    }
    reply.insert(reply.end(), body.begin(), body.end());
    return reply;
}

// Silence is tested here, after Handle has done its work, so a silent printer still takes
// settings; its answers are dropped, not kept for later.
void StatusPrinter::Reply(std::vector<std::uint8_t> packet) {
    FixLength(packet);
    if (silent_) return;
    if (!fragments_ || packet.size() <= 6) {
        Send(packet);
        return;
    }
    // Two fragments of one packet: the second repeats the 5-byte header (A5, length, flags,
    // kind) and carries the rest of the body.
    const std::size_t half = 5 + (packet.size() - 5) / 2;
    // A 15-byte packet has 10 body bytes and is cut at 10, giving two fragments of 10 bytes, each
    // with 5 of the body. The size test above ensures that neither fragment is without body bytes.
    std::vector<std::uint8_t> first(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(half));
    first[3] |= BidiPacket::kFlagMoreFragments;
    FixLength(first);
    std::vector<std::uint8_t> second;
    second.reserve(packet.size());
    // The flags come from `packet`, not `first`, so the last fragment does not announce another
    // one.
    second = {0xA5, 0, 0, packet[3], packet[4]};
    for (std::size_t i = half; i < packet.size(); ++i) second.push_back(packet[i]);
    FixLength(second);
    Send(first);
    Send(second);
}

// Does not look at `silent_`; callers test it first.
void StatusPrinter::Send(const std::vector<std::uint8_t>& bytes) {
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

// Bytes read are gone from the queue, and `max` may cut a packet in two, so the caller must
// deliver them in order.
std::vector<std::uint8_t> StatusPrinter::Read(std::size_t max) {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(max, output_.size());
    std::vector<std::uint8_t> out(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(n));
    output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

std::size_t StatusPrinter::Pending() const {
    std::lock_guard lock(mutex_);
    return output_.size();
}

void StatusPrinter::SetItem(const BidiItem& item) {
    std::lock_guard lock(mutex_);
    items_[item.key] = item;
}

std::optional<BidiItem> StatusPrinter::Item(std::uint16_t key) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

std::uint32_t StatusPrinter::ItemValue(std::uint16_t key, std::uint32_t defaultValue) const {
    // Item does the locking. Taking `mutex_` here as well would lock it twice.
    auto item = Item(key);
    return item && item->IsNumber() ? item->value : defaultValue;
}

void StatusPrinter::Sleep() {
    std::lock_guard lock(mutex_);
    // The flag is what makes Handle ignore packets; setting the state item alone, as SetItem can,
    // does not put the printer to sleep.
    asleep_ = true;
    items_[items::kPrinterState] = BidiItem::Number(items::kPrinterState, 1, kAsleep);
}

bool StatusPrinter::Asleep() const {
    std::lock_guard lock(mutex_);
    return asleep_;
}

bool StatusPrinter::EmitStatus(StatusReport report, std::uint8_t byte18) {
    std::lock_guard lock(mutex_);
    // The item changes before the test below, so a host that queries the state finds the open
    // cover even when no report went out. The other reports leave the item as it is.
    if (report == StatusReport::CoverOpen) {
        items_[items::kPrinterState] = BidiItem::Number(items::kPrinterState, 1, kCoverOpen);
    }
    if (!reporting_ || silent_) return false;
    Send(StatusReportPacket(report, byte18));
    return true;
}

void StatusPrinter::EmitStop() {
    std::lock_guard lock(mutex_);
    // Unlike EmitStatus, this does not depend on status reporting being on.
    if (!silent_) Send(StopReportPacket());
}

bool StatusPrinter::StatusReporting() const {
    std::lock_guard lock(mutex_);
    return reporting_;
}

void StatusPrinter::InsertCartridge(int slot, std::uint32_t cartridgeType) {
    std::lock_guard lock(mutex_);
    // Any slot but 0 counts as the right one. The declared codes stay unchanged, so ConsumeInk
    // goes on counting by the old declaration until that item is set.
    const std::uint16_t detected = slot == 0 ? items::kDetectedFirst : items::kDetectedSecond;
    const std::uint16_t fresh = slot == 0 ? items::kNewLeft : items::kNewRight;
    items_[detected] = BidiItem::Number(detected, 1, driver::CartridgeCode(cartridgeType));
    items_[fresh] = BidiItem::Number(fresh, 1, 1);
}

void StatusPrinter::ConsumeInk(std::uint32_t black, std::uint32_t cyan, std::uint32_t magenta,
                               std::uint32_t yellow) {
    std::lock_guard lock(mutex_);
    auto add = [this](std::uint16_t key, std::uint32_t dots) {
        BidiItem& item = items_[key];
        item = BidiItem::Number(key, 4, item.value + dots);
    };
    add(items::kInkBlack, black);
    const auto left =
        driver::CartridgeTypeFromCode(static_cast<std::uint8_t>(items_[items::kDeclaredLeft].value));
    // The declared left cartridge picks a block of three counters in the order cyan, magenta,
    // yellow. With type 2, the photo block, cyan goes to 0x0404, magenta to 0x0405 and yellow to
    // 0x0406.
    const std::uint16_t first = left == 2 ? items::kInkPhoto : left == 8 ? items::kInkAlt : items::kInkColour;
    add(first, cyan);
    add(static_cast<std::uint16_t>(first + 1), magenta);
    add(static_cast<std::uint16_t>(first + 2), yellow);
}

void StatusPrinter::SetJobActiveAnswers(int count) {
    std::lock_guard lock(mutex_);
    jobActiveAnswers_ = count;
}

void StatusPrinter::PrintLeft(std::optional<StatusReport> report, std::optional<int> jobActiveAnswers) {
    std::lock_guard lock(mutex_);
    // With reporting off nothing is sent or kept, not even a jam. During silence a jam is put
    // aside for SetSilent, and other reports are lost.
    if (report && reporting_) {
        if (!silent_)
            Send(StatusReportPacket(*report));
        else if (*report == StatusReport::PaperJam)
            standing_.push_back(StatusReportPacket(*report));
    }
    if (jobActiveAnswers) jobActiveAnswers_ = *jobActiveAnswers;
}

void StatusPrinter::SetFragmentReplies(bool on) {
    std::lock_guard lock(mutex_);
    fragments_ = on;
}

void StatusPrinter::SetSilent(bool on) {
    std::lock_guard lock(mutex_);
    silent_ = on;
    // The end of silence sends the jams put aside, in the order they were met. The list is emptied
    // even if the host has turned reporting off meanwhile, so an old jam cannot turn up after a
    // later silence.
    if (on) return;
    if (reporting_)
        for (const auto& report : standing_) Send(report);
    standing_.clear();
}

void StatusPrinter::Disconnect() {
    std::lock_guard lock(mutex_);
    // Only sets a flag, which nothing in this class clears again; bytes already queued can still
    // be read.
    disconnected_ = true;
}

bool StatusPrinter::Disconnected() const {
    std::lock_guard lock(mutex_);
    return disconnected_;
}

std::vector<BidiPacket> StatusPrinter::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

}  // namespace brisquel::sim

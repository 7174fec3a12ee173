/*
 * Answers the maintenance dialogs' requests from plain fields and records what they send. Access()
 * hands out callbacks bound to this object: queries go through Transact(), while files, raw
 * packets and resumes are only stored or counted and reported as successful. A test sets the
 * fields, runs a dialog, then reads the records or asks Sent(). Because the callbacks keep a
 * pointer to the object, it must stay alive and in place while they are in use.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/ui/MaintenanceAccess.h"

// A printer behind the maintenance dialogs, for offscreen tests: what it reports, and what it
// was asked and sent.
namespace brisquel::driver::ui::test {

struct FakeMaintenancePrinter {
    // The pipe result of every transaction (0: answered), used up from the front, then
    // `result` for the rest.
    std::vector<std::uint32_t> results;
    std::uint32_t result = 0;
    // Held as types and passed through CartridgeCode() when reported, unlike newLeft and newRight,
    // which go out as they are.
    std::uint32_t left = kDefaultLeftCartridge;  // types in the slots (0: empty)
    std::uint32_t right = kDefaultRightCartridge;
    std::uint32_t newLeft = 0;
    std::uint32_t newRight = 0;
    // Reported only when a request asks for this one item; the full list leaves it out.
    std::uint32_t state = 0;  // item 0x0011
    std::uint32_t identifier = kDeviceIdentifier;

    // Includes requests that were then failed through `results` or `result`.
    std::vector<std::vector<std::uint8_t>> transactions;
    std::vector<std::filesystem::path> pipeFiles;
    std::vector<std::filesystem::path> jobFiles;
    std::vector<std::vector<std::uint8_t>> rawPackets;
    int resumed = 0;

    PrinterChannel::Reply Transact(const BidiPacket& request) {
        transactions.emplace_back(request.bytes().begin(), request.bytes().end());
        PrinterChannel::Reply reply;
        std::uint32_t now = result;
        // With results {5, 0} and result 7, the first call fails with 5, the second is answered
        // and every later one fails with 7.
        if (!results.empty()) {
            now = results.front();
            results.erase(results.begin());
        }
        if (now != 0) {
            reply.pipeResult = now;
            return reply;
        }
        std::vector<BidiItem> items;
        const auto selector = request.selector();
        const auto bytes = request.bytes();
        // Recognises a request for a single item. The size check guarantees that bytes 8 and 9,
        // which hold the key, exist.
        const bool one = request.kind() == BidiPacket::kKindItems && selector.size() == 3 &&
                         selector[2] == 0x02 && bytes.size() >= 10;
        const auto add = [&](std::uint16_t key, std::uint8_t size, std::uint32_t value) {
            items.push_back(BidiItem::Number(key, size, value));
        };
        if (one) {
            // The key is stored high byte first: 0x00, 0x11 gives 0x0011.
            const auto key = static_cast<std::uint16_t>((bytes[8] << 8) | bytes[9]);
            // An unknown key is still answered, with the value 0, rather than failed.
            add(key, 4,
                key == items::kPrinterState       ? state
                : key == items::kDeviceIdentifier ? identifier
                                                  : 0);
        } else {
            // Every other request, whatever its kind, gets this same list.
            add(items::kDeviceIdentifier, 4, identifier);
            add(items::kDetectedFirst, 1, CartridgeCode(left));
            add(items::kNewLeft, 1, newLeft);
            add(items::kDetectedSecond, 1, CartridgeCode(right));
            add(items::kNewRight, 1, newRight);
        }
        reply.packet = BidiPacket(0x50, BidiPacket::kKindItems, std::vector<std::uint8_t>{0x81, 0x00});
        reply.packet.SetItems(items);
        reply.answered = true;
        // Counted from the finished packet, so the number matches what a reader of the packet will
        // find.
        reply.itemCount = static_cast<int>(reply.packet.items().size());
        return reply;
    }

    MaintenanceAccess Access(bool bidi = true) {
        MaintenanceAccess access;
        access.printerName = "disc1";
        access.bidi = bidi;
        // The fields are read at each call, so a test may change them after the dialog has its
        // access.
        access.transact = [this](const BidiPacket& request) { return Transact(request); };
        access.sendFile = [this](const std::filesystem::path& file) {
            pipeFiles.push_back(file);
            return true;
        };
        access.printFile = [this](const std::filesystem::path& file) {
            jobFiles.push_back(file);
            return true;
        };
        access.printPacket = [this](std::span<const std::uint8_t> packet) {
            // The bytes are copied because a span does not own them.
            rawPackets.emplace_back(packet.begin(), packet.end());
            return true;
        };
        access.resumeJobs = [this] {
            ++resumed;
            return true;
        };
        // Returns at once, so waits between polls cost the tests no time.
        access.sleep = [](std::chrono::milliseconds) {};
        return access;
    }

    // Searches all recorded requests, regardless of order or of how often one was sent. The first
    // four bytes are skipped, so packets differing only there count as equal; the size conditions
    // keep both offsets within range.
    bool Sent(const BidiPacket& packet) const {
        const std::vector<std::uint8_t> wanted(packet.bytes().begin(), packet.bytes().end());
        for (const auto& sent : transactions) {
            // The channel adds the reply-wanted flag; compare without it.
            if (sent.size() == wanted.size() && sent.size() > 3 &&
                std::equal(sent.begin() + 4, sent.end(), wanted.begin() + 4))
                return true;
        }
        return false;
    }
};

}  // namespace brisquel::driver::ui::test

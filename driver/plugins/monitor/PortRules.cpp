/*
 * Tells parallel ports from the rest by name and picks the time-outs from that. The other
 * functions judge writes: whether a piece took too long, which eight bytes to keep of it, and
 * whether those bytes call for a flush at document end. Nothing here holds state, so the tail kept
 * between writes is the caller's.
 */
#include "driver/plugins/monitor/PortRules.h"

#include <algorithm>

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsParallelPort(std::string_view portName) {
    if (StartsWithNoCase(portName, "LPT")) return true;
    for (std::string_view node : {"qovas:/dev/lp", "qovas:/dev/parport"}) {
        // A node without a number does not match, as IsDigits is false for an empty rest:
        // "qovas:/dev/lp0" is parallel, "qovas:/dev/lp" is not.
        if (StartsWithNoCase(portName, node) && IsDigits(portName.substr(node.size()))) return true;
    }
    return false;
}

PortTimeouts PortTimeoutsFor(std::string_view portName) {
    if (IsParallelPort(portName)) return {250ms, 1ms, 5ms};
    return {0ms, 1ms, 10000ms};
}

bool ParallelPieceStalled(std::size_t bytes, std::chrono::milliseconds took) {
    // The division drops the remainder: a full piece of 256 bytes gives 51 + 750, so it counts as
    // stalled from 802 ms on.
    return took.count() > static_cast<std::int64_t>(bytes / 5) + 750;
}

std::optional<Tail> TailOfWrite(std::span<const std::uint8_t> written, bool bidiOff) {
    Tail tail{};
    if (bidiOff && written.size() > 16) {
        // At least 17 bytes are here, just the 9 + 8 reached back over, so the copy starts inside
        // the buffer. Of 20 bytes, those at indexes 3 to 10 are kept.
        const auto end = written.end() - static_cast<std::ptrdiff_t>(kStreamJobEndPacketBytes);
        std::copy(end - 8, end, tail.begin());
        return tail;
    }
    if (written.size() <= 7) return std::nullopt;
    std::copy(written.end() - 8, written.end(), tail.begin());
    return tail;
}

bool NeedsFlush(const Tail& tail, bool aborted) {
    return !aborted && tail != kJobEndCommand;
}

}  // namespace brisquel::monitor

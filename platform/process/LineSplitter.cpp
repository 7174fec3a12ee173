/*
 * Gathers bytes in pending_ until a line end or the size limit, keeping its state from one Feed to
 * the next until Finish clears it.
 */
#include "platform/process/LineSplitter.h"

#include <algorithm>

namespace brisquel::process {

// With 0, the size test in Feed would match only an empty pending_, which could then grow without
// limit.
LineSplitter::LineSplitter(std::size_t maxLineBytes)
    : maxLineBytes_(std::max<std::size_t>(maxLineBytes, 1)) {}

void LineSplitter::Feed(std::span<const char> bytes, const LineHandler& onLine) {
    for (char c : bytes) {
        if (c == '\n' && afterCarriageReturn_) {
            // The second half of a "\r\n" whose "\r" already ended the line.
            afterCarriageReturn_ = false;
            continue;
        }
        afterCarriageReturn_ = c == '\r';
        if (c == '\r' || c == '\n') {
            onLine(pending_);
            pending_.clear();
            continue;
        }
        // Tested before adding: with a limit of 4, "abcd\n" gives one line, not an extra empty
        // one.
        if (pending_.size() == maxLineBytes_) {
            onLine(pending_);
            pending_.clear();
        }
        pending_.push_back(c);
    }
}

void LineSplitter::Finish(const LineHandler& onLine) {
    if (!pending_.empty()) onLine(pending_);
    pending_.clear();
    afterCarriageReturn_ = false;
}

}  // namespace brisquel::process

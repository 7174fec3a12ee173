/*
 * Retries SeqPacketSocket::Connect in slices until it succeeds, fails for good or the clock
 * reaches the deadline. At least one try is made, even with no wait or with `abandon` already set.
 */
#include "platform/ipc/ConnectWaiting.h"

#include <algorithm>
#include <cerrno>

namespace brisquel::ipc {

std::optional<SeqPacketSocket> ConnectWaiting(const std::filesystem::path& path,
                                              std::chrono::milliseconds wait, Clock& clock,
                                              const std::atomic<bool>* abandon, int* errorNumber,
                                              std::string* error) {
    const std::uint64_t deadline =
        clock.NowMs() + static_cast<std::uint64_t>(std::max<std::int64_t>(wait.count(), 0));
    for (;;) {
        const std::uint64_t now = clock.NowMs();
        // With a wait of 250 ms the slices are 100, 100, 50 and then 0, a last try that returns at
        // once.
        const auto slice = std::chrono::milliseconds(
            std::min<std::uint64_t>(deadline > now ? deadline - now : 0, kRoomSlice.count()));
        int number = 0;
        auto socket = SeqPacketSocket::Connect(path, &number, error, slice);
        if (errorNumber != nullptr) *errorNumber = socket ? 0 : number;
        if (socket || number != EAGAIN || slice.count() == 0 || (abandon != nullptr && abandon->load()))
            return socket;
        // A try that ended after 30 of its 100 ms sleeps the other 70, so an early EAGAIN cannot
        // make the loop spin.
        const std::uint64_t spent = clock.NowMs() - now;
        if (spent < static_cast<std::uint64_t>(slice.count()))
            clock.SleepFor(slice - std::chrono::milliseconds(spent));
    }
}

}  // namespace brisquel::ipc

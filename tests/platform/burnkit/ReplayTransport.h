#pragma once

// A drive that answers from recorded replies: each command block maps to a reply or to sense
// data; every command block sent is recorded. A command with no recorded answer is refused as
// an invalid operation code, as a drive refuses a command it does not know.

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/burnkit/MmcTransport.h"

namespace brisquel::burnkit::test {

using Bytes = std::vector<std::uint8_t>;

struct ReplayAnswer {
    Bytes reply;  // read commands: the bytes the drive returns
    Bytes sense;  // non-empty: the command fails with this sense data
};

inline Bytes FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    Bytes sense(18, 0);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
    return sense;
}

class ReplayTransport final : public MmcTransport {
public:
    struct Log {
        std::vector<Bytes> commands;
        std::vector<Bytes> written;  // data of write-direction commands
    };

    using Answers = std::vector<std::pair<Bytes, std::vector<ReplayAnswer>>>;

    ReplayTransport(Answers answers, Log& log) : answers_(std::move(answers)), log_(log) {}

    std::int32_t Execute(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                         DataDirection direction, std::size_t& transferred, KitError& error) override {
        transferred = 0;
        const Bytes cdb(command.begin(), command.end());
        log_.commands.push_back(cdb);
        if (direction == DataDirection::Write) log_.written.emplace_back(buffer.begin(), buffer.end());
        auto found =
            std::find_if(answers_.begin(), answers_.end(), [&](const auto& a) { return a.first == cdb; });
        if (found == answers_.end() || found->second.empty())
            return SetSenseFailure(error, command, FixedSense(0x05, 0x20, 0x00));
        // Answers for one command are given in turn; the last one repeats.
        const ReplayAnswer answer = found->second.front();
        if (found->second.size() > 1) found->second.erase(found->second.begin());
        if (!answer.sense.empty()) return SetSenseFailure(error, command, answer.sense);
        if (direction == DataDirection::Read) {
            transferred = std::min(answer.reply.size(), buffer.size());
            std::copy_n(answer.reply.begin(), transferred, buffer.begin());
        }
        return kExceptionNone;
    }

private:
    Answers answers_;
    Log& log_;
};

}  // namespace brisquel::burnkit::test

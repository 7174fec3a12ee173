#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::monitor {

// What tells a job sent back apart from any other job the scheduler may later give the same
// id (its numbers restart when its spool is cleared): its queue, its owner and when the
// scheduler took it (unknown until the scheduler said).
struct SentBackJob {
    std::string queue;
    std::string owner;
    std::optional<std::int64_t> created;  // the scheduler's seconds

    bool operator==(const SentBackJob&) const = default;
};

// The daemon's record of the jobs it sent back, one a line: "<id>\t<queue>\t<owner>\t<created>",
// the creation time "-" while unknown. Lines of an older daemon carry the id alone: they are
// kept apart (idOnly), since nothing tells their job apart. Anything else is skipped.
struct SentBackList {
    std::map<std::uint32_t, SentBackJob> jobs;
    std::vector<std::uint32_t> idOnly;
};
SentBackList ParseSentBack(std::string_view text);
// Jobs whose queue or owner cannot stand in a line (empty, or holding a tab or a line break)
// are left out.
std::string FormatSentBack(const std::map<std::uint32_t, SentBackJob>& jobs);

// The record file in the daemon's state folder. The folder must be a real folder (not a
// link) of this process's user that nobody else may write, and the record a regular file: a
// link is neither read nor written through. Reading a missing record gives an empty text.
std::optional<std::string> ReadSentBackFile(const std::filesystem::path& record, std::string* why);
// Saves `text` through the project's safe save; a link standing at the record's name is
// removed first (its target is left as it is), so the save never writes through it.
bool WriteSentBackFile(const std::filesystem::path& record, std::string_view text, std::string* why);

}  // namespace brisquel::monitor

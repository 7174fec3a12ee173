#pragma once

#include <filesystem>
#include <string>

namespace brisquel::test {

// Where a virtual unit's machine runs. A scheduler started by root runs our filter and backend
// as an unprivileged user, who must pass every folder above the machine (its sockets and
// machine hive are there). The folders the placement makes for the machine are its own and
// passable; every other folder keeps its owner's mode, wherever it lies. When one of those is
// closed to others (a home only its owner may enter, a private folder in the temporary
// folder), the machine runs in a temporary folder of its own instead, and what it leaves is
// moved to the asked folder when it stops.
class MachinePlacement {
public:
    MachinePlacement() = default;
    ~MachinePlacement();
    MachinePlacement(const MachinePlacement&) = delete;
    MachinePlacement& operator=(const MachinePlacement&) = delete;

    // Makes `asked` when missing and chooses where the machine runs; false with the reason in
    // Error() when a folder could not be made.
    bool Place(const std::filesystem::path& asked);
    const std::filesystem::path& Asked() const { return asked_; }
    const std::filesystem::path& Running() const { return running_; }
    bool Elsewhere() const { return !running_.empty() && running_ != asked_; }
    // For the user: where the machine runs and why; empty when it runs where asked.
    const std::string& Note() const { return note_; }
    const std::string& Error() const { return error_; }

    // Moves what the machine left (but its sockets, when it has to be copied) to the asked
    // folder, replacing the asked folder's entries of the same names, and removes the
    // temporary folder. Once; false with the reason in Error() when something stayed behind.
    bool Return();

private:
    std::filesystem::path asked_;
    std::filesystem::path running_;
    std::string note_;
    std::string error_;
};

// Whether `folder` lies below the temporary folder (the scheduler's set-up opens such folders
// of ours for its filter user).
bool InsideTemporaryFolder(const std::filesystem::path& folder);

// The first folder from `folder` up that exists and that the user root's scheduler runs
// filters as cannot pass; empty when there is none (or the scheduler is not root's).
std::filesystem::path ClosedToFilterUser(const std::filesystem::path& folder);

}  // namespace brisquel::test

#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "jobmanager/run/RunSettings.h"
#include "platform/settings/Key.h"

namespace brisquel::jobmanager {

// The job manager's profile in the user hive: "Software\Trundlebay\Trundlebay" with the
// sections "Settings" (integers), "Queue" (the queue lists) and "Recent File List".
inline constexpr const char* kProfileKey = "Software\\Trundlebay\\Trundlebay";

settings::Key ProfileSection(std::string_view section);

// Where the profile's failed writes are told: the user who made the change (the main window
// shows them). Until a window sets it, and after, they go to standard error. Thread-safe.
class WriteFailureReport {
public:
    void Set(std::function<void(const std::string&)> show);
    void Tell(const std::string& error) const;

private:
    mutable std::mutex mutex_;
    std::function<void(const std::string&)> show_;
};

// The section "Settings" as the run and the dialogs read and write it: 32-bit integers
// stored as dwords. Thread-safe (every access goes to the store). A write that fails (the key
// is locked by another writer, the disk is full) is told through ReportTo's function, with
// the store's reason, to the user who made the change.
class ProfileSettings final : public RunSettings {
public:
    ProfileSettings() : key_(ProfileSection("Settings")) {}
    std::int32_t ReadInt(std::string_view name, std::int32_t defaultValue) const override;
    void WriteInt(std::string_view name, std::int32_t value) override;
    const settings::Key& key() const { return key_; }
    // Called with the reason of each failed write, on the writing thread; empty: standard error.
    void ReportTo(std::function<void(const std::string&)> show) { failures_.Set(std::move(show)); }

private:
    settings::Key key_;
    WriteFailureReport failures_;
};

// The recent-file list of File › Open and the save commands: at most four paths, the newest
// first, "File1" to "File4" in the section "Recent File List". Paths keep their case; one
// that is already listed moves to the top.
class RecentFileList {
public:
    static constexpr int kSize = 4;
    RecentFileList() : key_(ProfileSection("Recent File List")) {}
    std::vector<std::string> Files() const;
    void Add(const std::string& path);
    // As ProfileSettings::ReportTo.
    void ReportTo(std::function<void(const std::string&)> show) { failures_.Set(std::move(show)); }

private:
    settings::Key key_;
    WriteFailureReport failures_;
};

}  // namespace brisquel::jobmanager

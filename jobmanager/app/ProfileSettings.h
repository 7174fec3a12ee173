#pragma once

#include <cstdint>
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

// The section "Settings" as the run and the dialogs read and write it: 32-bit integers
// stored as dwords. Thread-safe (every access goes to the store).
class ProfileSettings final : public RunSettings {
public:
    ProfileSettings() : key_(ProfileSection("Settings")) {}
    std::int32_t ReadInt(std::string_view name, std::int32_t defaultValue) const override;
    void WriteInt(std::string_view name, std::int32_t value) override;
    const settings::Key& key() const { return key_; }

private:
    settings::Key key_;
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

private:
    settings::Key key_;
};

}  // namespace brisquel::jobmanager

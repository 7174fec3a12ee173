/*
 * Reads and writes the user's settings and recent files through the settings store, without
 * holding values in these classes. A failed write is not returned to the caller; its reason goes
 * to WriteFailureReport on the writing thread.
 */
#include "jobmanager/app/ProfileSettings.h"

#include <algorithm>
#include <cstdio>

namespace brisquel::jobmanager {

settings::Key ProfileSection(std::string_view section) {
    return settings::Key(settings::Hive::User, std::string(kProfileKey) + "\\" + std::string(section));
}

void WriteFailureReport::Set(std::function<void(const std::string&)> show) {
    std::lock_guard lock(mutex_);
    show_ = std::move(show);
}

void WriteFailureReport::Tell(const std::string& error) const {
    std::function<void(const std::string&)> show;
    {
        // The function is copied under the lock and called after it, since it may take long or
        // call Set, which would block for good on a mutex this thread still held.
        std::lock_guard lock(mutex_);
        show = show_;
    }
    if (show) {
        show(error);
    } else {
        std::fprintf(stderr, "The setting could not be saved: %s\n", error.c_str());
    }
}

std::int32_t ProfileSettings::ReadInt(std::string_view name, std::int32_t defaultValue) const {
    const auto value = key_.GetDword(name);
    // The cast keeps negative numbers: -1 is stored as 0xFFFFFFFF and read back as -1.
    return value ? static_cast<std::int32_t>(*value) : defaultValue;
}

void ProfileSettings::WriteInt(std::string_view name, std::int32_t value) {
    std::string error;
    if (!key_.SetDword(name, static_cast<std::uint32_t>(value), &error)) failures_.Tell(error);
}

std::vector<std::string> RecentFileList::Files() const {
    std::vector<std::string> files;
    for (int i = 1; i <= kSize; ++i) {
        auto value = key_.GetString("File" + std::to_string(i));
        // Gaps are skipped, so a path's place in the result need not match its number in the
        // store.
        if (value && !value->empty()) files.push_back(std::move(*value));
    }
    return files;
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    std::string error;
    const bool written = key_.Update(
        [&](settings::Values& values) {
            // The new path goes first and its old entry is left out below. With A, B, C, D listed,
            // adding C gives C, A, B, D; adding E gives E, A, B, C and drops D.
            std::vector<std::string> files{path};
            for (int i = 1; i <= kSize; ++i) {
                const auto found = values.find("File" + std::to_string(i));
                if (found == values.end()) continue;
                const auto* text = std::get_if<std::string>(&found->second);
                if (text && !text->empty() && *text != path) files.push_back(*text);
            }
            files.resize(std::min<std::size_t>(files.size(), kSize));
            // Names past the end of the new list are erased, so no old entry stays behind it.
            for (int i = 1; i <= kSize; ++i) {
                const std::string name = "File" + std::to_string(i);
                if (i <= static_cast<int>(files.size()))
                    values[name] = files[static_cast<std::size_t>(i - 1)];
                else
                    values.erase(name);
            }
        },
        &error);
    if (!written) failures_.Tell(error);
}

}  // namespace brisquel::jobmanager

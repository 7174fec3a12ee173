/*
 * Takes stamps of the burnable files of a DVD-video source and checks the source again later.
 * DvdVideoChange goes through the stamped files and finds those gone or altered, while
 * DvdVideoFolderChange goes through the folders and finds what was added or can no longer be
 * burned.
 */
#include "platform/burnkit/DvdVideoFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/burnkit/JobSources.h"

namespace brisquel::burnkit {

DvdVideoStamps StampDvdVideoFiles(const DvdVideoFolders& folders) {
    DvdVideoStamps stamps;
    for (const DvdVideoFile& file : ListDvdVideoFiles(folders).files)
        stamps.emplace_back(file.path, file.stamp);
    return stamps;
}

std::string DvdVideoChange(const DvdVideoStamps& stamps) {
    for (const auto& [path, taken] : stamps) {
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0)
            return ChangedWhileBurned(std::string("it cannot be opened: ") + std::strerror(errno),
                                      path.string());
        if (const std::string change = SourceChange(taken, now); !change.empty())
            return ChangedWhileBurned(change, path.string());
    }
    return {};
}

std::string DvdVideoFolderChange(const DvdVideoRecord& record) {
    // Paths are compared as spelled, so the record's files must come from a listing of the same
    // record.folders.
    return DvdVideoFolderChange(record.folders, [&](const std::filesystem::path& path) {
        return std::find(record.files.begin(), record.files.end(), path) != record.files.end();
    });
}

}  // namespace brisquel::burnkit

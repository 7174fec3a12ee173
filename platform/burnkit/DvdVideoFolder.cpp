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
        stamps.emplace_back(file.path, SourceStamp::Of(file.info));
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
    const DvdVideoListing now = ListDvdVideoFiles(record.folders);
    if (!now.refusals.empty()) return now.refusals.front();
    for (const DvdVideoFile& file : now.files) {
        if (std::find(record.files.begin(), record.files.end(), file.path) == record.files.end())
            return ChangedSinceTheJobStarted("not among the job's files at its start", file.path.string());
    }
    return {};
}

}  // namespace brisquel::burnkit

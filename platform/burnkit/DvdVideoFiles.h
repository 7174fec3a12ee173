#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/burnkit/SourceIdentity.h"

// What a DVD-video disc is made of, found without the burning libraries: the job manager's GO
// check and the device library's burn list the same files by the same rules.
namespace brisquel::burnkit {

// What a DVD-video disc is made of: the VIDEO_TS folder and, when one lies beside it, the
// AUDIO_TS folder. Nothing else of the folder that holds them goes onto the disc.
struct DvdVideoFolders {
    std::filesystem::path videoTs;
    std::optional<std::filesystem::path> audioTs;
};

// The folders of a DVD-video source. The job panel asks for the VIDEO_TS folder itself,
// while job files written before name the folder above it; both are taken. Names are
// compared without case and trailing separators are ignored. Nothing when no VIDEO_TS
// folder is found.
std::optional<DvdVideoFolders> FindDvdVideoFolders(const std::filesystem::path& given);

// One file of the folders as the listing found it: its stamp as LookAtSource took it.
struct DvdVideoFile {
    std::filesystem::path path;
    SourceStamp stamp;
};

// Every file below the folders as the image maker reads them: it follows links and enters
// folders, and silently leaves out what it cannot read. So each entry it would leave out or
// burn as something else is named, with why. A file is looked at as every source is before its
// burn (LookAtSource, its first byte read) and refused in its words: "<path> cannot be read:
// <why>", "<path> cannot be found: <why>" (a link that leads nowhere), "<path> is not a regular
// file" (a pipe, a socket or a device); a folder that cannot be listed is "<path> cannot be
// read: <why>" as well, and a link that would make the walk endless "<path> leads back to a
// folder above it". Files and refusals come in the order of their paths; the walk goes on past
// a refusal, so every entry is named.
struct DvdVideoListing {
    std::vector<DvdVideoFile> files;
    std::vector<std::string> refusals;
};
DvdVideoListing ListDvdVideoFiles(const DvdVideoFolders& folders);

// The folders now against the files a job took of them, so that its run stops before the next
// blank: the first entry that cannot be burned (as ListDvdVideoFiles names it), else the first
// file there that `taken` does not hold ("The source (not among the job's files at its start)
// changed since the job started: <path>"); empty when there is neither. A taken file that
// changed or went is found by the job's stamps (JobSources::Recheck). The one check of a DVD-video
// folder for the job manager's record at GO and the device library's run alike.
std::string DvdVideoFolderChange(const DvdVideoFolders& folders,
                                 const std::function<bool(const std::filesystem::path&)>& taken);

// The refusal for a source with no VIDEO_TS folder: "There is no VIDEO_TS folder in <given>".
std::string NoVideoTsFolder(const std::string& given);

}  // namespace brisquel::burnkit

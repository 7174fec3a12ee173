#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// One file of the folders as the listing found it (stat, links followed).
struct DvdVideoFile {
    std::filesystem::path path;
    struct stat info {};
};

// Every file below the folders as the image maker reads them: it follows links and enters
// folders, and silently leaves out what it cannot read. So each entry it would leave out or
// burn as something else is named, with why: "<path> cannot be read (<reason>)" for an entry
// that cannot be looked at, a folder that cannot be listed or a regular file that this process
// cannot open and read (its first byte is read, without blocking); "<path> is not a regular
// file" for a pipe, a socket or a device; "<path> leads back to a folder above it" for a link
// that would make the walk endless. Files and refusals come in the order of their paths;
// the walk goes on past a refusal, so every entry is named.
struct DvdVideoListing {
    std::vector<DvdVideoFile> files;
    std::vector<std::string> refusals;
};
DvdVideoListing ListDvdVideoFiles(const DvdVideoFolders& folders);

// The refusal for a source with no VIDEO_TS folder: "There is no VIDEO_TS folder in <given>".
std::string NoVideoTsFolder(const std::string& given);

}  // namespace brisquel::burnkit

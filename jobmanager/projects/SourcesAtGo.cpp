#include "jobmanager/projects/SourcesAtGo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"

namespace brisquel::jobmanager {
namespace {

SourcesAtGo::Identity IdentityOf(const struct stat& info) {
    return {info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec, info.st_dev,
            info.st_ino};
}

// The words of the library's own source refusals, so that a change reads the same whichever
// side found it.
std::string ChangedSinceTheJobStarted(const std::string& what, const std::string& path) {
    return "The source (" + what + ") changed since the job started: " + path;
}

std::string LowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

SourcesAtGo SourcesAtGo::OfDataTree(const DataTree& tree) {
    SourcesAtGo sources;
    for (DataTree::ItemId id = 0; id < tree.ItemCount(); ++id) {
        if (!tree.Exists(id)) continue;
        const DataTree::Item& item = tree.item(id);
        if (item.isFile) sources.Take(item.path);
    }
    return sources;
}

std::optional<SourcesAtGo> SourcesAtGo::OfProject(const std::string& project) {
    const std::string extension = LowerExtension(project);
    DataTree tree;
    if (extension == ".vkd") {
        if (!CDataProjectFile::ReadFile(project, &tree)) return std::nullopt;
    } else if (extension == ".vkm") {
        CMixedProjectFile album;
        if (!album.ReadFile(project, &tree)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return OfDataTree(tree);
}

bool SourcesAtGo::Take(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    taken_[path] = IdentityOf(info);
    return true;
}

std::vector<std::string> SourcesAtGo::TakeFolder(const std::string& folder) {
    dvdVideo_ = burnkit::FindDvdVideoFolders(folder);
    if (!dvdVideo_) return {burnkit::NoVideoTsFolder(folder)};
    burnkit::DvdVideoListing listing = burnkit::ListDvdVideoFiles(*dvdVideo_);
    for (const burnkit::DvdVideoFile& file : listing.files)
        taken_[file.path.string()] = IdentityOf(file.info);
    return std::move(listing.refusals);
}

std::string SourcesAtGo::FirstChange() const {
    std::string first;
    std::string change;
    for (const auto& [path, identity] : taken_) {
        if (!first.empty() && path >= first) continue;
        if (std::string now = Change(path); !now.empty()) {
            first = path;
            change = std::move(now);
        }
    }
    if (!change.empty() || !dvdVideo_) return change;
    const burnkit::DvdVideoListing now = burnkit::ListDvdVideoFiles(*dvdVideo_);
    if (!now.refusals.empty()) return now.refusals.front();
    for (const burnkit::DvdVideoFile& file : now.files) {
        if (!taken_.contains(file.path.string()))
            return ChangedSinceTheJobStarted("not among the job's files at its start", file.path.string());
    }
    return {};
}

std::string SourcesAtGo::Change(const std::string& path) const {
    const auto taken = taken_.find(path);
    if (taken == taken_.end())
        return ChangedSinceTheJobStarted("not among the job's files at its start", path);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return ChangedSinceTheJobStarted(std::string("it cannot be found: ") + std::strerror(errno), path);
    if (!S_ISREG(info.st_mode)) return ChangedSinceTheJobStarted("it is not a regular file", path);
    const Identity& was = taken->second;
    const Identity now = IdentityOf(info);
    if (now.device != was.device || now.inode != was.inode)
        return ChangedSinceTheJobStarted("another file by its name", path);
    if (now.size != was.size)
        return ChangedSinceTheJobStarted(
            "size " + std::to_string(was.size) + " bytes, now " + std::to_string(now.size), path);
    if (now.mtimeSeconds != was.mtimeSeconds || now.mtimeNanoseconds != was.mtimeNanoseconds)
        return ChangedSinceTheJobStarted("its modification time", path);
    return {};
}

}  // namespace brisquel::jobmanager

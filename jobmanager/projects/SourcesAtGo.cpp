#include "jobmanager/projects/SourcesAtGo.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/ReadFileBytes.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"

namespace brisquel::jobmanager {
namespace {

std::string LowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

std::optional<SourcesAtGo> SourcesAtGo::OfDataTree(const DataTree& tree, std::string* refusal) {
    SourcesAtGo sources;
    for (DataTree::ItemId id = 0; id < tree.ItemCount(); ++id) {
        if (!tree.Exists(id)) continue;
        const DataTree::Item& item = tree.item(id);
        if (!item.isFile) continue;
        if (std::string refused = sources.Take(item.path); !refused.empty()) {
            if (refusal) *refusal = std::move(refused);
            return std::nullopt;
        }
    }
    return sources;
}

std::optional<SourcesAtGo> SourcesAtGo::OfProject(const std::string& project, std::string* treeText,
                                                  std::string* refusal) {
    const std::string extension = LowerExtension(project);
    if (extension != ".vkd" && extension != ".vkm") return std::nullopt;
    std::string bytes;
    if (!ReadFileBytes(project, &bytes)) return std::nullopt;
    DataTree tree;
    // A data part that is not well formed keeps what was read of it, as the project's reading
    // for GO's checks does.
    if (extension == ".vkd") {
        CDataProjectFile::ReadText(bytes, &tree);
    } else {
        CMixedProjectFile album;
        if (!album.ReadText(bytes, &tree)) return std::nullopt;
    }
    std::optional<SourcesAtGo> sources = OfDataTree(tree, refusal);
    if (sources && treeText) *treeText = std::move(bytes);
    return sources;
}

std::string SourcesAtGo::Take(const std::string& path) {
    const burnkit::SourceLook look = burnkit::LookAtSource(path, true);
    if (!look.Usable()) return look.Refusal(path);
    taken_->Take(path, look.stamp);
    return {};
}

std::vector<std::string> SourcesAtGo::TakeFolder(const std::string& folder) {
    dvdVideo_ = burnkit::FindDvdVideoFolders(folder);
    if (!dvdVideo_) return {burnkit::NoVideoTsFolder(folder)};
    burnkit::DvdVideoListing listing = burnkit::ListDvdVideoFiles(*dvdVideo_);
    for (const burnkit::DvdVideoFile& file : listing.files) taken_->Take(file.path.string(), file.stamp);
    return std::move(listing.refusals);
}

std::string SourcesAtGo::FirstChange() const {
    if (std::string change = taken_->Recheck(); !change.empty() || !dvdVideo_) return change;
    return burnkit::DvdVideoFolderChange(
        *dvdVideo_, [this](const std::filesystem::path& path) { return taken_->Has(path.string()); });
}

}  // namespace brisquel::jobmanager

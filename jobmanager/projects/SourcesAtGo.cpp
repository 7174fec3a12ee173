/*
 * Records the identity of a job's source files and later tells whether they changed. Files enter
 * the record singly, from a tree or from a DVD-Video folder. Copies of the object share one record
 * through the shared pointer, while each has its own dvdVideo_.
 */
#include "jobmanager/projects/SourcesAtGo.h"

namespace brisquel::jobmanager {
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

std::string SourcesAtGo::Take(const std::string& path) {
    const burnkit::SourceLook look = burnkit::LookAtSource(path, true);
    if (!look.Usable()) return look.Refusal(path);
    // Reached only for a usable file, so a refused path leaves no entry.
    taken_->Take(path, look.stamp);
    return {};
}

std::vector<std::string> SourcesAtGo::TakeFolder(const std::string& folder) {
    dvdVideo_ = burnkit::FindDvdVideoFolders(folder);
    if (!dvdVideo_) return {burnkit::NoVideoTsFolder(folder)};
    burnkit::DvdVideoListing listing = burnkit::ListDvdVideoFiles(*dvdVideo_);
    // Listed files are recorded even when other entries were refused; the caller has to look at
    // the returned refusals.
    for (const burnkit::DvdVideoFile& file : listing.files) taken_->Take(file.path.string(), file.stamp);
    return std::move(listing.refusals);
}

std::string SourcesAtGo::FirstChange() const {
    // Recorded files come first. The folder is examined only when they are unchanged and
    // TakeFolder had found one.
    if (std::string change = taken_->Recheck(); !change.empty() || !dvdVideo_) return change;
    return burnkit::DvdVideoFolderChange(
        *dvdVideo_, [this](const std::filesystem::path& path) { return taken_->Has(path.string()); });
}

}  // namespace brisquel::jobmanager

#include "jobmanager/projects/ProjectSources.h"

#include <algorithm>
#include <cctype>

#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"

namespace brisquel::jobmanager {
namespace {

std::string LowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::optional<std::string> MissingInTree(const DataTree& tree) {
    for (DataTree::ItemId id = 0; id < tree.ItemCount(); ++id) {
        if (!tree.Exists(id)) continue;
        const DataTree::Item& item = tree.item(id);
        if (item.isFile && !SourceExists(item.path)) return item.path;
    }
    return std::nullopt;
}

std::optional<std::string> MissingTrack(const AudioAlbum& album) {
    for (const TRACKINFO& track : album.Tracks())
        if (!SourceExists(track.path)) return track.path;
    return std::nullopt;
}

}  // namespace

bool SourceExists(std::string_view path) {
    std::error_code failure;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), failure);
}

std::optional<std::string> FirstMissingSource(const std::filesystem::path& project) {
    const std::string extension = LowerExtension(project);
    if (extension == ".vkd") {
        DataTree tree;
        if (!CDataProjectFile::ReadFile(project, &tree)) return std::nullopt;
        return MissingInTree(tree);
    }
    if (extension == ".vka") {
        CAudioProjectFile album;
        if (!album.ReadFile(project)) return std::nullopt;
        return MissingTrack(album);
    }
    if (extension == ".vkm") {
        DataTree tree;
        CMixedProjectFile album;
        if (!album.ReadFile(project, &tree)) return std::nullopt;
        if (auto missing = MissingInTree(tree)) return missing;
        return MissingTrack(album);
    }
    return std::nullopt;
}

}  // namespace brisquel::jobmanager

/*
 * Finds source files that a project names but that are not on disk. The path version picks the
 * project kind from the extension, reads the file and hands over to the version for a project
 * already read, which checks data files first and tracks second.
 */
#include "jobmanager/projects/ProjectSources.h"

#include <algorithm>
#include <cctype>

namespace brisquel::jobmanager {
namespace {

std::string LowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because tolower is undefined for negative char values other
    // than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The limit covers what `missing` already holds: with limit 1 and a data file found before, no
// track is looked at.
void MissingTracks(const AudioAlbum& album, std::size_t limit, std::vector<std::string>& missing) {
    for (const TRACKINFO& track : album.Tracks()) {
        if (missing.size() >= limit) return;
        if (!SourceExists(track.path)) missing.push_back(track.path);
    }
}

}  // namespace

std::vector<std::string> MissingDataFiles(const DataTree& tree, std::size_t limit) {
    std::vector<std::string> missing;
    // Goes through the table by id, the order of adding, and skips removed slots. A path named by
    // two items is listed twice if it is missing.
    for (DataTree::ItemId id = 0; id < tree.ItemCount() && missing.size() < limit; ++id) {
        if (!tree.Exists(id)) continue;
        const DataTree::Item& item = tree.item(id);
        if (item.isFile && !SourceExists(item.path)) missing.push_back(item.path);
    }
    return missing;
}

bool SourceExists(std::string_view path) {
    std::error_code failure;
    // The error_code overload makes a failed lookup count as not there instead of throwing.
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), failure);
}

std::optional<std::string> FirstMissingSource(const ProjectAtGo& project) {
    std::vector<std::string> missing = MissingDataFiles(project.Tree(), 1);
    MissingTracks(project.Album(), 1, missing);
    if (missing.empty()) return std::nullopt;
    return std::move(missing.front());
}

std::optional<std::string> FirstMissingSource(const std::filesystem::path& project) {
    const std::string extension = LowerExtension(project);
    const ProjectAtGo::Kind kind = extension == ".vka"   ? ProjectAtGo::Kind::kAudio
                                   : extension == ".vkm" ? ProjectAtGo::Kind::kMixed
                                                         : ProjectAtGo::Kind::kData;
    // Data is also the fallback kind above, so other extensions are turned away here before the
    // file is opened: ".VKM" is read as mixed, ".txt" gives nothing.
    if (kind == ProjectAtGo::Kind::kData && extension != ".vkd") return std::nullopt;
    const std::optional<ProjectAtGo> read = ProjectAtGo::Read(kind, project);
    if (!read || !read->Complete()) return std::nullopt;
    return FirstMissingSource(*read);
}

}  // namespace brisquel::jobmanager

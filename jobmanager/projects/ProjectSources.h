#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobmanager/projects/DataTree.h"
#include "jobmanager/projects/ProjectAtGo.h"

namespace brisquel::jobmanager {

// Whether a source file that a project names is there to be burned: a regular file (or a
// link to one). A file deleted or moved after the project was saved is not.
bool SourceExists(std::string_view path);

// The first source file, in the project's order, that a project names and that is not there:
// the data files of a data project (".vkd"), the tracks of an audio project (".vka"), the data
// files and then the tracks of a mixed project (".vkm"); the kind is chosen by the extension,
// in any case. Nothing when every source is there, the project cannot be read (its own check
// reports that) or the file is not a project.
std::optional<std::string> FirstMissingSource(const std::filesystem::path& project);
// The same in a project already read (GO's reading): the data files, then the tracks.
std::optional<std::string> FirstMissingSource(const ProjectAtGo& project);
// The data files of a tree that are not there, up to `limit` of them, in the tree's order.
std::vector<std::string> MissingDataFiles(const DataTree& tree, std::size_t limit);

}  // namespace brisquel::jobmanager

#pragma once

#include "jobmanager/projects/DataTree.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace brisquel::jobmanager {

// A data project file (".vkd"): exactly one data tree section (see DataTreeFormat.h).
class CDataProjectFile {
public:
    // True whenever the file could be read, whatever its content, as GO and the editors
    // expect; `wellFormed` (when given) tells whether the section was complete and valid.
    // With a tree, the tree is rebuilt from the file (see ReadDataTree).
    static bool ReadFile(const std::filesystem::path& path, DataTree* tree, bool* wellFormed = nullptr);

    // Same for a project held in memory (the file's bytes).
    static bool ReadText(std::string_view text, DataTree* tree);

    // Writes the tree as the project file, replacing any old file whole (see
    // SaveFileAtomically). False with a reason when it cannot be written or when a text of
    // the tree holds a line break.
    static bool SaveFile(const std::filesystem::path& path, const DataTree& tree,
                         std::string* error = nullptr);
};

}  // namespace brisquel::jobmanager

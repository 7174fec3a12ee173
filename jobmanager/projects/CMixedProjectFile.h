#pragma once

#include "jobmanager/projects/AudioAlbum.h"
#include "jobmanager/projects/DataTree.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace brisquel::jobmanager {

// A mixed project (".vkm"): the data tree section (see DataTreeFormat.h) followed by the
// audio part (see AudioAlbum). This object holds the audio part; the data part goes to or
// comes from a DataTree.
class CMixedProjectFile : public AudioAlbum {
public:
    // Reads the file; with a tree, its data part rebuilds the tree. A malformed data part
    // does not fail the read: the audio part is read from the line where the tree reader
    // stopped. False when the file cannot be read or the audio part ends early (the complete
    // tracks stay appended). `dataPartWellFormed` (when given) tells whether the data part
    // was valid.
    bool ReadFile(const std::filesystem::path& path, DataTree* tree, bool* dataPartWellFormed = nullptr);
    bool ReadText(std::string_view text, DataTree* tree, bool* dataPartWellFormed = nullptr);

    // Writes the tree's data part and this object's audio part, replacing any old file whole
    // (see SaveFileAtomically). False with a reason when it cannot be written or a text holds
    // a line break.
    bool SaveFile(const std::filesystem::path& path, const DataTree& tree,
                  std::string* error = nullptr) const;
    bool ToText(const DataTree& tree, std::string* text) const;
};

}  // namespace brisquel::jobmanager

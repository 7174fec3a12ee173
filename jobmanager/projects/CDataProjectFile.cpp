/*
 * Moves a data tree between memory and a project file without keeping any state of its own.
 * ReadFile reports a malformed section through wellFormed, whereas ReadText returns that same
 * verdict as its result.
 */
#include "jobmanager/projects/CDataProjectFile.h"

#include "common/ReadFileBytes.h"
#include "common/SafeSave.h"
#include "jobmanager/projects/DataTreeFormat.h"
#include "jobmanager/projects/LineReader.h"

namespace brisquel::jobmanager {

bool CDataProjectFile::ReadFile(const std::filesystem::path& path, DataTree* tree, bool* wellFormed) {
    std::string bytes;
    // On this path neither the tree nor wellFormed is written, so wellFormed means something only
    // after a true result.
    if (!ReadFileBytes(path, &bytes)) return false;
    bool valid = ReadText(bytes, tree);
    if (wellFormed) *wellFormed = valid;
    return true;
}

bool CDataProjectFile::ReadText(std::string_view text, DataTree* tree) {
    LineReader reader(text);
    return ReadDataTree(reader, tree);
}

bool CDataProjectFile::SaveFile(const std::filesystem::path& path, const DataTree& tree, std::string* error) {
    std::string text;
    if (!WriteDataTree(tree, &text)) {
        if (error) *error = "A name or path of the project holds a line break";
        return false;
    }
    return SaveFileAtomically(path, text, error);
}

}  // namespace brisquel::jobmanager

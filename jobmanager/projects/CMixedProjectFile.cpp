/*
 * Combines two sections in one text, the data tree first and the album's audio lines after it.
 * Both directions must keep this order, because the audio part has no marker and starts wherever
 * the tree reader stops.
 */
#include "jobmanager/projects/CMixedProjectFile.h"

#include "common/ReadFileBytes.h"
#include "common/SafeSave.h"
#include "jobmanager/projects/DataTreeFormat.h"
#include "jobmanager/projects/LineReader.h"

namespace brisquel::jobmanager {

bool CMixedProjectFile::ReadFile(const std::filesystem::path& path, DataTree* tree,
                                 bool* dataPartWellFormed) {
    std::string bytes;
    // When the file cannot be read, the tree, the audio part and dataPartWellFormed all stay as
    // they were.
    return ReadFileBytes(path, &bytes) && ReadText(bytes, tree, dataPartWellFormed);
}

bool CMixedProjectFile::ReadText(std::string_view text, DataTree* tree, bool* dataPartWellFormed) {
    LineReader reader(text);
    bool dataValid = ReadDataTree(reader, tree);
    // Set before the audio part is read, so the verdict on the data part is available even when
    // this method returns false.
    if (dataPartWellFormed) *dataPartWellFormed = dataValid;
    return ReadAudioPart(reader);
}

bool CMixedProjectFile::ToText(const DataTree& tree, std::string* text) const {
    text->clear();
    if (WriteDataTree(tree, text) && WriteAudioPart(text)) return true;
    // The tree may already be in the text when an audio value is refused; clearing keeps half a
    // project from reaching the caller.
    text->clear();
    return false;
}

bool CMixedProjectFile::SaveFile(const std::filesystem::path& path, const DataTree& tree,
                                 std::string* error) const {
    std::string text;
    if (!ToText(tree, &text)) {
        if (error) *error = "A name, path or text of the project holds a line break";
        return false;
    }
    return SaveFileAtomically(path, text, error);
}

}  // namespace brisquel::jobmanager

/*
 * Connects the audio lines of AudioAlbum to a file. Reading passes the file's bytes through a
 * LineReader to ReadAudioPart; saving builds the complete text first, so a refused text fails
 * before the old file is touched.
 */
#include "jobmanager/projects/CAudioProjectFile.h"

#include "common/ReadFileBytes.h"
#include "common/SafeSave.h"

namespace brisquel::jobmanager {

CAudioProjectFile::CAudioProjectFile(TraceWriter* trace) : AudioAlbum("CAudioProjectFile", trace) {
    Trace("CAudioProjectFile");
}

bool CAudioProjectFile::ReadFile(const std::filesystem::path& path) {
    Trace("ReadFile");
    std::string bytes;
    return ReadFileBytes(path, &bytes) && ReadText(bytes);
}

bool CAudioProjectFile::ReadText(std::string_view text) {
    LineReader reader(text, LineReader::CrRule::kCrBeforeLineFeed);
    return ReadAudioPart(reader);
}

bool CAudioProjectFile::ToText(std::string* text) const {
    // WriteAudioPart appends, so old content has to go first; after a failure the text is left
    // empty.
    text->clear();
    return WriteAudioPart(text);
}

bool CAudioProjectFile::SaveFile(const std::filesystem::path& path, std::string* error) const {
    Trace("SaveFile");
    std::string text;
    if (!ToText(&text)) {
        if (error) *error = "A text of the project holds a line break";
        return false;
    }
    return SaveFileAtomically(path, text, error);
}

}  // namespace brisquel::jobmanager

#pragma once

#include "jobmanager/projects/AudioAlbum.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace brisquel::jobmanager {

// An audio project (".vka"): the album and its tracks (see AudioAlbum), one value per line,
// nothing before or after. Lines end with a line feed; a carriage return before it is
// dropped when read, so files with CR LF line ends read the same.
class CAudioProjectFile : public AudioAlbum {
public:
    // An empty project. With a trace, every operation writes its trace line
    // ("CAudioProjectFile::ReadFile" ...); the trace must outlive the project.
    explicit CAudioProjectFile(TraceWriter* trace = nullptr);

    // True when the file was read completely. Read tracks are appended to this object's
    // tracks; on false the object holds what was read and callers discard it.
    bool ReadFile(const std::filesystem::path& path);
    bool ReadText(std::string_view text);

    // Writes the project, replacing any old file whole (see SaveFileAtomically). False with
    // a reason when it cannot be written.
    bool SaveFile(const std::filesystem::path& path, std::string* error = nullptr) const;
    // The file's bytes; false when a text holds a line break.
    bool ToText(std::string* text) const;
};

}  // namespace brisquel::jobmanager

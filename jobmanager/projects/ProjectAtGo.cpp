/*
 * Loads a project file into memory once and has the parser for the requested kind fill the tree,
 * the album or both from those bytes. The bytes must be loaded before the switch, as each parser
 * works on the stored text.
 */
#include "jobmanager/projects/ProjectAtGo.h"

#include "common/ReadFileBytes.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"

namespace brisquel::jobmanager {

std::optional<ProjectAtGo> ProjectAtGo::Read(Kind kind, const std::filesystem::path& path) {
    ProjectAtGo read;
    read.kind_ = kind;
    read.path_ = path.string();
    if (!ReadFileBytes(path, &read.text_)) return std::nullopt;
    switch (kind) {
        case Kind::kData:
            // The result is not kept, so complete_ stays true for a data project even when its
            // tree is malformed.
            CDataProjectFile::ReadText(read.text_, &read.tree_);
            break;
        case Kind::kAudio: {
            CAudioProjectFile album;
            // Parsed into a local project object first; the album is stored even when the parse
            // ends early, with complete_ recording that.
            read.complete_ = album.ReadText(read.text_);
            read.album_ = album;
            break;
        }
        case Kind::kMixed: {
            CMixedProjectFile album;
            read.complete_ = album.ReadText(read.text_, &read.tree_);
            read.album_ = album;
            break;
        }
    }
    return read;
}

}  // namespace brisquel::jobmanager

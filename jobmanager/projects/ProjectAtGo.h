#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "jobmanager/projects/AudioAlbum.h"
#include "jobmanager/projects/DataTree.h"

namespace brisquel::jobmanager {

// A job's project as GO read it, once: the file's bytes and what they say, by the kind of job
// that names it. Everything GO checks in a project, and every disc the job makes, comes from
// this one reading: an edit of the file after GO (a track removed, tracks reordered, CD-Text
// or an entry of the tree changed) changes nothing of the job.
//
// Made on the GUI thread at GO and shared, unchanged, with the go and disc-event threads of
// the run.
class ProjectAtGo {
public:
    enum class Kind { kData, kAudio, kMixed };

    // Reads the file once as a project of that kind. Nothing when the file cannot be read.
    // A data project reads whatever its content (a tree that is not well formed keeps what
    // was read of it); an audio or mixed project whose audio part ends before its last
    // announced track is read as far as it goes and is not Complete.
    static std::optional<ProjectAtGo> Read(Kind kind, const std::filesystem::path& path);

    Kind kind() const { return kind_; }
    // The path as the job named it.
    const std::string& Path() const { return path_; }
    // Whether this is the reading of that file as a project of that kind (a row's project can
    // be changed in the job panel after GO).
    bool Of(Kind kind, std::string_view path) const { return kind == kind_ && path == path_; }
    // False for an audio or mixed project whose audio part ended early.
    bool Complete() const { return complete_; }

    // The file's bytes as they were read: a data or mixed project's tree section is read from
    // them for every disc.
    const std::string& Text() const { return text_; }
    // The data tree of a data or mixed project; empty for an audio project.
    const DataTree& Tree() const { return tree_; }
    // The album (tracks in disc order, gaps, CD-Text, sizes) of an audio or mixed project;
    // empty for a data project.
    const AudioAlbum& Album() const { return album_; }

private:
    Kind kind_ = Kind::kData;
    std::string path_;
    bool complete_ = true;
    std::string text_;
    DataTree tree_;
    AudioAlbum album_;
};

}  // namespace brisquel::jobmanager

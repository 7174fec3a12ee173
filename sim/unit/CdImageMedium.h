#pragma once

#include <filesystem>
#include <system_error>

namespace brisquel::sim {

// A burner records an audio or mixed disc as a CD image: the medium file holds the sectors
// and a cue sheet beside it ("<medium>.cue") the table of contents and CD-Text. The cue
// sheet goes where the disc goes, naming the medium file by its new name.

// The cue sheet that belongs to a medium file.
std::filesystem::path CueSheetOf(const std::filesystem::path& medium);

// Moves the medium file and, when it has one, its cue sheet; `failure` set when either
// cannot be moved (the medium then stays where it was).
void MoveMedium(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& failure);

}  // namespace brisquel::sim

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The printer daemon's operator group, as the daemon publishes it for the programs that tell a
// refused user what to ask for: the claim's refusal carries only why, so the group a site
// named (`qovaslm --operator-group`) is read from here. The file holds the group's name on one
// line; an empty line is a daemon that makes no operators.
namespace brisquel::driver {

// RuntimeFolder()/qova/.qovaslm.group, beside the daemon's control socket.
std::filesystem::path OperatorGroupFilePath();

// Writes `group` to `path` as a whole (a new file renamed over the old one), readable by all.
bool WriteOperatorGroupFile(const std::filesystem::path& path, std::string_view group, std::string* error);

// The group that `path` names, when the file is the daemon's own (a regular file owned by root
// or by this user, not a link) and holds a name a group can have; nothing otherwise (no daemon
// has published one, or the file is not to be believed).
std::optional<std::string> ReadOperatorGroupFile(const std::filesystem::path& path);

// The daemon's operator group as published, else its default (a daemon that publishes none
// uses that).
std::string PublishedOperatorGroup();

}  // namespace brisquel::driver

#pragma once

#include <string>
#include <string_view>

namespace brisquel::jobmanager {

enum class JobFileKind { kQueue, kJob, kOther };

// Reads a job manager command line (or a second start's handed-over one): trailing blanks
// (white space) and the double quotes around it are removed; a path ending ".vkq" is a queue file, one
// ending ".vkj" a job file, whatever the case of the extension. The path is kept as typed.
JobFileKind ParseJobFileArgument(std::string_view text, std::string* path);

}  // namespace brisquel::jobmanager

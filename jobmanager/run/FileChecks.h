#pragma once

#include <string>
#include <string_view>

namespace brisquel::jobmanager {

// True when the path's extension, from its last "." to the end, equals extension without
// regard to case, and the file opens for reading. The path is used as typed.
bool IsValidFile(std::string_view path, std::string_view extension);

// True when the path names a regular file that opens for reading.
bool IsReadableFile(std::string_view path);

// True when the path's extension equals one of the label extensions (".prn", ".qlb",
// ".jpg", ".jpeg", ".bmp", ".gif", ".tif", ".tiff", any case) and the file opens.
bool IsValidLabelFile(std::string_view path);

// True when the path ends with extension, compared without regard to case.
bool EndsWithNoCase(std::string_view path, std::string_view extension);

// A folder that discs are written into: true when a uniquely named file can be made in it
// (removed again at once). Appends "/" to folder when it ends in neither "/" nor "\", so a
// validated job's folder ends with a separator.
bool IsValidFolder(std::string& folder);

// A folder that is only read (VIDEO_TS): true when it exists, is a folder and can be read
// and searched. Appends "/" as IsValidFolder does.
bool IsReadableFolder(std::string& folder);

// The file name and extension of a path (the text after the last "/").
std::string GetFileName(std::string_view path);

}  // namespace brisquel::jobmanager

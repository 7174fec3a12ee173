#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brisquel::jobmanager {

// True when the path's extension, from its last "." to the end, equals extension without
// regard to case, and the file opens for reading. The path is used as typed.
bool IsValidFile(std::string_view path, std::string_view extension);

// True when the path names a regular file that opens for reading.
bool IsReadableFile(std::string_view path);

// The extensions a label file may have.
inline constexpr std::array<std::string_view, 8> kLabelExtensions = {".prn", ".qlb", ".jpg", ".jpeg",
                                                                     ".bmp", ".gif", ".tif", ".tiff"};
// The file dialog filter for choosing a label: exactly the extensions above, so a chosen
// label is never one the queue then rejects.
inline constexpr const char* kLabelFileFilter =
    "All Job Types(*.qlb,*.prn,*.jpg,*.jpeg,*.bmp,*.gif,*.tif,*.tiff)|*.qlb;*.prn;*.jpg;*.jpeg;*.bmp;*.gif;*."
    "tif;*.tiff|Glimmerpad Label File (*.qlb)|*.qlb|PRN file (*.prn)|*.prn|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
    "Windows Bitmap (*.bmp)|*.bmp|Graphics Interchange Format (*.gif)|*.gif|Tag Image File "
    "Format(*.tif;*.tiff)|*.tif;*.tiff|";

// True when the path's extension equals one of kLabelExtensions (any case) and the file
// opens.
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

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/IniFile.h"
#include "platform/settings/Value.h"

namespace brisquel::settings {

// The text of one key's values file: INI lines without a section header, one value per
// line, in name order:
//   CartLeft=dword:0000002a
//   Alignment=hex:01,02,ff
//   PrinterName="Disc \"A\"\n2"
// Names and string values escape '\\' as "\\\\", line ends and tabs as "\\n", "\\r", "\\t",
// other control bytes as "\\xHH"; strings also escape '"'; names also escape '=' and blanks
// or ';', '#', '[' that would be read as something else. Every other byte (UTF-8 included)
// stands as it is.
namespace keyfile {

// The file name of a key's values inside the key's folder. It holds a backslash, which no
// key path component can, so it never collides with a sub-key's folder.
inline constexpr std::string_view kValuesFileName = "\\values.ini";

std::string Format(const Values& values);

// Parses a values file. Lines that cannot be read (bad syntax, unknown type, bad escapes,
// bad hex, a name given twice, entries below a section header) are skipped and described
// in `problems` (in line order; a name or section a line shows is cut to a few dozen bytes,
// control bytes escaped); the rest is returned. Beside the values returned, memory is
// needed for no more problems than `problems` keeps.
Values Parse(std::string_view text, IniProblems* problems);
Values Parse(std::string_view text, std::vector<IniProblem>* problems = nullptr);

// Escaping used by Format and Parse, exposed for tests.
std::string EscapeName(std::string_view name);
std::string EncodeValue(const Value& value);
// false when `text` is not a valid encoding.
bool DecodeName(std::string_view text, std::string* name);
bool DecodeValue(std::string_view text, Value* value);

}  // namespace keyfile
}  // namespace brisquel::settings

#pragma once

#include <string>
#include <string_view>

// Text as the job manager's files hold it: written as UTF-8; read as UTF-8 when the bytes
// are valid UTF-8, otherwise as Windows-1252 (files made by older versions used that code
// page), so every text handed to the rest of the program is UTF-8.
namespace brisquel::jobmanager {

bool IsValidUtf8(std::string_view bytes);

// `bytes` unchanged when it is valid UTF-8, else each byte mapped from Windows-1252.
std::string FileTextToUtf8(std::string_view bytes);

// True when the text holds a carriage return or a line feed: such a text cannot be stored
// in a line-oriented file without turning into more than one line.
bool HasLineBreak(std::string_view text);

// The text without its trailing carriage returns and line feeds.
std::string_view TrimLineEnds(std::string_view text);

}  // namespace brisquel::jobmanager

#pragma once

#include <string_view>

// Checks on texts that go into the job manager's line-oriented files.
namespace brisquel::jobmanager {

// True when the text holds a carriage return or a line feed: such a text cannot be stored
// in a line-oriented file without turning into more than one line.
bool HasLineBreak(std::string_view text);

// The text without its trailing carriage returns and line feeds.
std::string_view TrimLineEnds(std::string_view text);

}  // namespace brisquel::jobmanager

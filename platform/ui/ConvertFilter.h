#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisquel::ui {

// Turns a file-type filter of the programs' pipe-separated form
//   "Desc (*.a;*.b)|*.a;*.b|Other (*.c)|*.c|"
// into the name filters of a Qt file dialog: one "Desc (*.a *.b)" per description and
// pattern pair. Qt takes the patterns from the last parenthesised group of each line, so:
// - a description whose own trailing "(...)" lists the same patterns (',' or ';' between
//   them, compared without regard to case) keeps its text, with spaces between the patterns;
// - any other description keeps its text and gets " (patterns)" appended.
// Empty patterns (a trailing ';') are dropped; a description without patterns is dropped.
// Pure function.
std::vector<std::string> ConvertFilter(std::string_view filter);

}  // namespace brisquel::ui

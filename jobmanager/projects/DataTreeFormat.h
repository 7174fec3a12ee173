#pragma once

#include "jobmanager/projects/DataTree.h"
#include "jobmanager/projects/DataTreeSink.h"
#include "jobmanager/projects/LineReader.h"

#include <string>

// The data tree section shared by data and mixed project files, one value per line:
//   ROOT / <disc name> / entries... / END
// where an entry is FOLDER / <name> / entries... / ENDFOLDER, or FILE / <name> / <source
// path>. Keywords compare exactly, case included; texts are taken by position, so a name
// equal to a keyword survives. Either ENDFOLDER or END ends any level.
namespace brisquel::jobmanager {

// Reads entries up to the END or ENDFOLDER that closes the level of `parent`, handing each
// folder and file to `sink` (none: the lines are only checked). False at the end of the
// text, on an unknown keyword, or when the sink refuses an entry; what the sink took before
// stays with it. Nesting depth is limited by memory only, not by the stack.
bool ReadDataTreeItems(LineReader& reader, DataTreeSink* sink, DataTreeSink::Node parent);

// Reads one whole section from the reader's position. With a tree, the tree is cleared and
// rebuilt from it; on a malformed section it keeps what was read before the fault.
bool ReadDataTree(LineReader& reader, DataTree* tree);

// Appends the entries of the children of `parent` (in order, folders with their contents).
// False, with nothing appended, when a text holds a line break.
bool WriteDataTreeItems(const DataTree& tree, DataTree::ItemId parent, std::string* out);

// Appends the whole section for the tree. False, with nothing appended, when a text holds a
// line break.
bool WriteDataTree(const DataTree& tree, std::string* out);

}  // namespace brisquel::jobmanager

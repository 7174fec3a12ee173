// Mixed project reader on arbitrary text: no crash, and a project read whole writes back to
// a text that reads to the same tracks and tree.

#include "jobmanager/projects/CMixedProjectFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisquel::jobmanager;
    CMixedProjectFile project;
    DataTree tree;
    if (!project.ReadText(std::string_view(reinterpret_cast<const char*>(data), size), &tree)) return 0;
    std::string text;
    if (!project.ToText(tree, &text)) std::abort();  // read texts never hold line breaks
    CMixedProjectFile again;
    DataTree againTree;
    std::string textAgain;
    if (!again.ReadText(text, &againTree) || again.Tracks() != project.Tracks()) std::abort();
    if (!again.ToText(againTree, &textAgain) || textAgain != text) std::abort();
    return 0;
}

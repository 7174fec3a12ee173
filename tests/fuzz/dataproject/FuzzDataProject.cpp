// Data project reader on arbitrary text: no crash at any nesting depth, the reader with and
// without a tree agree, and a valid project writes back to a text that reads the same.

#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/DataTreeFormat.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisquel::jobmanager;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    DataTree tree;
    bool valid = CDataProjectFile::ReadText(input, &tree);
    if (valid != CDataProjectFile::ReadText(input, nullptr)) std::abort();
    std::string text;
    if (!WriteDataTree(tree, &text)) std::abort();  // read texts never hold line breaks
    if (!valid) return 0;
    DataTree again;
    std::string textAgain;
    if (!CDataProjectFile::ReadText(text, &again) || !WriteDataTree(again, &textAgain) || textAgain != text) {
        std::abort();
    }
    return 0;
}

#include <cstddef>
#include <cstdint>
#include <span>

#include "designer/editor/view/LabelClipboard.h"

// The paste reader: whatever the clipboard holds, what reads back must write to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisquel::designer;
    auto objects = DecodeClipboardObjects(std::span(data, size));
    if (!objects) return 0;
    ObjectPtrList list;
    for (const auto& object : *objects) list.push_back(object.get());
    const auto first = EncodeClipboardObjects(list);
    auto again = DecodeClipboardObjects(first);
    if (!again || again->size() != objects->size()) __builtin_trap();
    ObjectPtrList list2;
    for (const auto& object : *again) list2.push_back(object.get());
    if (EncodeClipboardObjects(list2) != first) __builtin_trap();
    return 0;
}

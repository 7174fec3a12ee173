#include <cstddef>
#include <cstdint>
#include <span>

#include "designer/document/LabelFile.h"

// Whatever a crafted label holds, what reads back must write and read again to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisquel::designer;
    LabelContent content;
    const auto result = ReadLabelFile(
        std::span(data, size), [](const std::string&) { return true; }, content);
    if (result != LabelReadResult::Read) return 0;
    const auto first = WriteLabelFile(content);
    LabelContent again;
    if (ReadLabelFile(first, nullptr, again) != LabelReadResult::Read) __builtin_trap();
    if (WriteLabelFile(again) != first) __builtin_trap();
    return 0;
}

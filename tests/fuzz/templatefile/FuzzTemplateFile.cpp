/*
 * Parses arbitrary bytes as a template file and, when the parser accepts them, traps if an
 * object's area number lies outside 1 to kMaxAreas.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "designer/document/TemplateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brisquel::designer::CTemplateFile file;
    if (!file.Parse(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    for (const auto& object : file.objects)
        if (object.areaNumber < 1 || object.areaNumber > brisquel::designer::CTemplateFile::kMaxAreas)
            __builtin_trap();
    return 0;
}

// Compile-time checks of the library's binary interface, made where the library is built:
// the callback records are two machine words of plain data, and the catalogue names each
// export once.
#include <cstddef>
#include <string_view>

#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/exports/ExportCatalogue.h"

namespace {

constexpr bool NamesAreUnique() {
    for (std::size_t i = 0; i < std::size(rondelinectrl::kExportNames); ++i) {
        for (std::size_t j = i + 1; j < std::size(rondelinectrl::kExportNames); ++j) {
            if (std::string_view(rondelinectrl::kExportNames[i]) == rondelinectrl::kExportNames[j])
                return false;
        }
    }
    return true;
}

static_assert(NamesAreUnique(), "an export is listed twice in the catalogue");
static_assert(offsetof(RobotCallbackRecord, function) == sizeof(void*));
static_assert(offsetof(DiscCallbackRecord, function) == sizeof(void*));

}  // namespace

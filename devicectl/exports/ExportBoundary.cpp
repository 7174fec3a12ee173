#include "devicectl/exports/ExportBoundary.h"

#include <cstring>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/LibraryApp.h"

namespace rondelinectrl {

bool IsUnitIndex(std::int32_t device) {
    return device >= 0 && device < kUnitCount;
}

bool IsBurnerIndex(std::int32_t burner) {
    return burner >= 0 && burner < kBurnersPerUnit;
}

void TraceExport(std::string_view name) noexcept {
    try {
        LibraryApp().DebugTrace(name);
    } catch (...) {
        // The trace never disturbs the call it records.
    }
}

bool CopyText(std::string_view text, char* buffer, std::uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return false;
    std::size_t length = text.size();
    const bool fits = length < capacity;
    if (!fits) {
        length = capacity - 1;
        // Step back over continuation bytes (10xxxxxx) so that the cut never splits a
        // character: the caller gets a shorter text, never invalid UTF-8.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return fits;
}

}  // namespace rondelinectrl

/*
 * Hands out the one format table and looks MIME types up in it by exact, case-sensitive
 * comparison.
 */
#include "jobmanager/controls/CWDClipboardData.h"

namespace brisquel::controls {

const CWDClipboardData& CWDClipboardData::Get() {
    // Built on the first call; C++ guarantees a single construction even with several threads.
    static const CWDClipboardData table;
    return table;
}

bool CWDClipboardData::IsKnownFormat(std::string_view mimeType) const {
    for (const Format& format : formats_)
        if (format.mimeType == mimeType) return true;
    return false;
}

// An empty offer gives false.
bool CWDClipboardData::HasKnownFormat(std::span<const std::string> offered) const {
    bool known = false;
    for (const std::string& format : offered) known = IsKnownFormat(format) || known;
    return known;
}

}  // namespace brisquel::controls

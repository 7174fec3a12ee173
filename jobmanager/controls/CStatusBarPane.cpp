/*
 * Archives a pane as three 32-bit fields without a version or length, so Store and Load must keep
 * the same order.
 */
#include "jobmanager/controls/CStatusBarPane.h"

namespace brisquel::controls {

void CStatusBarPane::Store(archive::Writer& writer) const {
    writer.WriteU32(id);
    writer.WriteU32(style);
    writer.WriteI32(width);
}

bool CStatusBarPane::Load(archive::Reader& reader) {
    id = reader.ReadU32();
    style = reader.ReadU32();
    width = reader.ReadI32();
    return !reader.Failed();
}

}  // namespace brisquel::controls

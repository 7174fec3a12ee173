/*
 * Stores and reads one folder entry; second goes before first in both methods, and a failed Load
 * may leave the fields changed.
 */
#include "jobmanager/controls/CCF_FolderType.h"

namespace brisquel::controls {

void CCF_FolderType::Store(archive::Writer& writer) const {
    writer.WriteU32(value);
    writer.WriteString8(second);
    writer.WriteString8(first);
}

bool CCF_FolderType::Load(archive::Reader& reader) {
    value = reader.ReadU32();
    second = reader.ReadString();
    first = reader.ReadString();
    return !reader.Failed();
}

}  // namespace brisquel::controls

/*
 * Writes and reads the two texts in the same fixed order, with read failures checked once, after
 * both.
 */
#include "jobmanager/controls/CCF_WebSite.h"

namespace brisquel::controls {

void CCF_WebSite::Store(archive::Writer& writer) const {
    writer.WriteString8(first_);
    writer.WriteString8(second_);
}

bool CCF_WebSite::Load(archive::Reader& reader) {
    first_ = reader.ReadString();
    second_ = reader.ReadString();
    return !reader.Failed();
}

}  // namespace brisquel::controls

/*
 * Turns a list of objects into clipboard bytes and back through the label archive, accepting the
 * result only as a whole.
 */
#include "designer/editor/view/LabelClipboard.h"

namespace brisquel::designer {

std::vector<std::uint8_t> EncodeClipboardObjects(const ObjectPtrList& objects) {
    archive::Writer out;
    out.WriteCount(objects.size());
    for (const CDrawObj* object : objects) {
        out.WriteObjectTag(object->ClassName(), 0);
        object->Serialize(out);
    }
    return out.TakeBytes();
}

std::optional<ObjectList> DecodeClipboardObjects(std::span<const std::uint8_t> bytes) {
    archive::Reader in(bytes);
    AllowObjectClasses(in);
    ObjectList objects = ReadObjectList(in, LabelLayout::Full);
    // Leftover bytes mean the count and the data disagree, so the objects already read are dropped
    // too.
    if (in.Failed() || !in.AtEnd()) return std::nullopt;
    return objects;
}

}  // namespace brisquel::designer

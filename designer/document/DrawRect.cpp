/*
 * Writes and reads the fields the rectangle family adds after the base record, in one order both
 * ways; `shape` is stored whole, so the aspect lock bit travels with the shape number.
 */
#include "designer/document/DrawRect.h"

namespace brisquel::designer {

void CDrawRect::Serialize(archive::Writer& out) const {
    CDrawObj::Serialize(out);
    out.WriteU32(shape);
    out.WriteI32(roundness.x);
    out.WriteI32(roundness.y);
    out.WriteFloat(startAngle);
    out.WriteFloat(endAngle);
    out.WriteFloat(thicknessX);
    out.WriteFloat(thicknessY);
}

void CDrawRect::Serialize(archive::Reader& in, LabelLayout layout) {
    CDrawObj::Serialize(in, layout);
    shape = in.ReadU32();
    roundness.x = in.ReadI32();
    roundness.y = in.ReadI32();
    startAngle = in.ReadFloat();
    endAngle = in.ReadFloat();
    thicknessX = in.ReadFloat();
    thicknessY = in.ReadFloat();
}

}  // namespace brisquel::designer

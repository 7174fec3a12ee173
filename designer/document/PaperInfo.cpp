/*
 * Reads and writes the paper record of a label file, one field after another, bringing the hatch
 * style and wrap mode back into range on reading.
 */
#include "designer/document/PaperInfo.h"

namespace brisquel::designer {

// An unknown style such as 53 becomes -1, plain colour, rather than the nearest pattern.
int ClampHatchStyle(int style) {
    return (style >= 0 && style <= 52) ? style : -1;
}

int ClampWrapMode(int mode) {
    return (mode >= 0 && mode <= 4) ? mode : 4;
}

// The order of these writes is the file format; the reader below must take the fields in the same
// order and widths.
void PAPERINFO::Serialize(archive::Writer& out) const {
    out.WriteI32(hatchStyle);
    out.WriteU32(colour);
    out.WriteU32(colour2);
    out.WriteString16(picturePath);
    out.WriteI32(offsetX);
    out.WriteI32(offsetY);
    out.WriteDouble(scale);
    out.WriteI32(wrapMode);
    out.WriteU8(fit);
}

void PAPERINFO::Serialize(archive::Reader& in) {
    hatchStyle = ClampHatchStyle(in.ReadI32());
    colour = in.ReadU32();
    colour2 = in.ReadU32();
    picturePath = in.ReadString();
    offsetX = in.ReadI32();
    offsetY = in.ReadI32();
    scale = in.ReadDouble();
    wrapMode = ClampWrapMode(in.ReadI32());
    fit = in.ReadU8();
}

}  // namespace brisquel::designer

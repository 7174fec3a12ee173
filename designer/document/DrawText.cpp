/*
 * Writes a text object to an archive and reads it back. The base object's part comes first, then
 * the text fields in one fixed order shared by both directions, so a change to one method needs
 * the same change at the same place in the other. Reading brings the font size and the percentages
 * into range. The glyph outlines are not stored, so UpdateLayout has to run after reading to build
 * them.
 */
#include "designer/document/DrawText.h"

#include <algorithm>

namespace brisquel::designer {

void CDrawText::Serialize(archive::Writer& out) const {
    CDrawObj::Serialize(out);
    out.WriteFloat(rotation);
    out.WriteString16(text);
    WriteArgb(out, textColour);
    out.WriteString16(faceReserveString);
    WriteArgb(out, faceReserveColour);
    out.WriteU8(static_cast<std::uint8_t>(faceReserveKind));
    out.WriteI32(faceReserveValue);
    out.WriteString16(fontName);
    out.WriteI32(fontSize);
    out.WriteU32(pathStyle);
    // The field has 32 bits but only its low byte is stored: 0x105 would come back as 5. The other
    // casts to a byte do the same.
    out.WriteU8(static_cast<std::uint8_t>(fontStyle));
    out.WriteU8(static_cast<std::uint8_t>(styleReserve));
    out.WriteU8(static_cast<std::uint8_t>(justification));
    out.WriteU8(transparency);
    out.WriteU8(edgeStyle);
    WriteArgb(out, edgeColour);
    out.WriteString16(edgeReserveString);
    WriteArgb(out, edgeReserveColour);
    out.WriteU8(static_cast<std::uint8_t>(edgeReserveKind));
    out.WriteI32(edgeReserveValue);
    out.WriteU8(edgeSize);
    out.WriteU8(edgeBlur);
    out.WriteU8(edgeTransparency);
    out.WriteI32(shadow);
    out.WriteI32(shadowX);
    out.WriteI32(shadowY);
    out.WriteU8(shadowBlur);
    out.WriteU8(shadowTransparency);
    out.WriteI32(tracking);
    out.WriteI32(leading);
}

void CDrawText::Serialize(archive::Reader& in, LabelLayout layout) {
    CDrawObj::Serialize(in, layout);
    rotation = in.ReadFloat();
    text = in.ReadString();
    textColour = ReadArgb(in);
    faceReserveString = in.ReadString();
    faceReserveColour = ReadArgb(in);
    faceReserveKind = in.ReadU8();
    faceReserveValue = in.ReadI32();
    fontName = in.ReadString();
    fontSize = std::clamp(in.ReadI32(), kMinFontSize, kMaxFontSize);
    pathStyle = in.ReadU32();
    fontStyle = in.ReadU8();
    styleReserve = in.ReadU8();
    justification = in.ReadU8();
    transparency = ClampPercent(in.ReadU8());
    edgeStyle = in.ReadU8();
    edgeColour = ReadArgb(in);
    edgeReserveString = in.ReadString();
    edgeReserveColour = ReadArgb(in);
    edgeReserveKind = in.ReadU8();
    edgeReserveValue = in.ReadI32();
    edgeSize = in.ReadU8();
    edgeBlur = in.ReadU8();
    edgeTransparency = ClampPercent(in.ReadU8());
    shadow = in.ReadI32();
    shadowX = in.ReadI32();
    shadowY = in.ReadI32();
    shadowBlur = in.ReadU8();
    shadowTransparency = ClampPercent(in.ReadU8());
    // The writer always stores these two values, but in any other layout the record ends before
    // them, and reading them would consume bytes that belong to whatever follows.
    if (layout == LabelLayout::Full) {
        tracking = in.ReadI32();
        leading = in.ReadI32();
    } else {
        tracking = 0;
        leading = 0;
    }
}

}  // namespace brisquel::designer

/*
 * Stores and restores the part that draw objects have in common, and derives the aspect ratio from
 * the position. The two Serialize methods go through the same fields in the same order and widths,
 * because the stream carries no field names; a change to one must be matched in the other. Colours
 * pass through WriteArgb and ReadArgb, which agree on the byte order. The ratio isn't stored, so
 * the reader works it out again at its end.
 */
#include "designer/document/DrawObj.h"

#include <cstdlib>

#include "designer/document/DrawDoc.h"
#include "designer/document/PaperInfo.h"

namespace brisquel::designer {

void WriteArgb(archive::Writer& out, ArgbColour colour) {
    out.WriteU8(static_cast<std::uint8_t>(colour >> 24));
    out.WriteU8(static_cast<std::uint8_t>(colour >> 16));
    out.WriteU8(static_cast<std::uint8_t>(colour >> 8));
    out.WriteU8(static_cast<std::uint8_t>(colour));
}

// Each round pushes the earlier bytes up by eight bits, so the first byte read ends as alpha: FF,
// 10, 20, 30 give 0xFF102030.
ArgbColour ReadArgb(archive::Reader& in) {
    ArgbColour colour = 0;
    for (int i = 0; i < 4; ++i) colour = (colour << 8) | in.ReadU8();
    return colour;
}

std::uint8_t ClampPercent(std::uint8_t percent) {
    return percent > 100 ? 100 : percent;
}

std::filesystem::path CDrawObj::DocumentFolder() const {
    return document ? std::filesystem::path(document->GetDocumentFolder()) : std::filesystem::path();
}

CDrawObj::CDrawObj(const LabelRect& rect) : position(rect) {
    RecomputeAspectRatio();
}

void CDrawObj::RecomputeAspectRatio() {
    const double width = std::abs(static_cast<double>(position.right) - position.left);
    const double height = std::abs(static_cast<double>(position.bottom) - position.top);
    aspectRatio = height != 0 ? width / height : 1.0;
}

void CDrawObj::Serialize(archive::Writer& out) const {
    out.WriteI32(position.left);
    out.WriteI32(position.top);
    out.WriteI32(position.right);
    out.WriteI32(position.bottom);
    out.WriteU8(flags);
    // The 32-bit selectors are cut to their low byte, so a value above 255 doesn't survive saving.
    out.WriteU8(static_cast<std::uint8_t>(dashStyle));
    out.WriteU8(static_cast<std::uint8_t>(dashCap));
    out.WriteU8(static_cast<std::uint8_t>(fillKind));
    out.WriteU8(static_cast<std::uint8_t>(reserved));
    out.WriteU8(fillTransparency);
    WriteArgb(out, fillColour);
    WriteArgb(out, fillColour2);
    WriteArgb(out, lineColour);
    WriteArgb(out, lineColour2);
    out.WriteU8(lineWidth);
    out.WriteU8(static_cast<std::uint8_t>(gradientDirection));
    // Four signed bytes, so that -1 (no hatch) can be stored.
    out.WriteI32(hatchStyle);
    out.WriteU8(leftArrowSize);
    out.WriteU8(rightArrowSize);
    out.WriteU8(static_cast<std::uint8_t>(leftArrow));
    out.WriteU8(static_cast<std::uint8_t>(rightArrow));
    out.WriteString16(picturePath);
    out.WriteU8(static_cast<std::uint8_t>(pictureWrapMode));
    out.WriteU8(gradientCentreSwap);
    out.WriteU8(pictureFit);
    out.WriteU8(static_cast<std::uint8_t>(lineFillKind));
    out.WriteU8(static_cast<std::uint8_t>(lineGradientMode));
}

void CDrawObj::Serialize(archive::Reader& in, LabelLayout) {
    position.left = in.ReadI32();
    position.top = in.ReadI32();
    position.right = in.ReadI32();
    position.bottom = in.ReadI32();
    flags = in.ReadU8();
    dashStyle = in.ReadU8();
    dashCap = in.ReadU8();
    fillKind = in.ReadU8();
    reserved = in.ReadU8();
    // A stored 250 becomes 100.
    fillTransparency = ClampPercent(in.ReadU8());
    fillColour = ReadArgb(in);
    fillColour2 = ReadArgb(in);
    lineColour = ReadArgb(in);
    lineColour2 = ReadArgb(in);
    lineWidth = in.ReadU8();
    gradientDirection = in.ReadU8();
    hatchStyle = ClampHatchStyle(in.ReadI32());
    leftArrowSize = in.ReadU8();
    rightArrowSize = in.ReadU8();
    leftArrow = in.ReadU8();
    rightArrow = in.ReadU8();
    picturePath = in.ReadString();
    pictureWrapMode = static_cast<std::uint32_t>(ClampWrapMode(in.ReadU8()));
    gradientCentreSwap = in.ReadU8();
    pictureFit = in.ReadU8();
    lineFillKind = in.ReadU8();
    lineGradientMode = in.ReadU8();
    RecomputeAspectRatio();
}

}  // namespace brisquel::designer

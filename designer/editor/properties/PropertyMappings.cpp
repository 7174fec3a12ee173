#include "designer/editor/properties/PropertyMappings.h"

#include <cmath>
#include <cstdlib>

namespace brisquel::designer {

std::uint32_t ArrowIndexToCap(int index) {
    switch (index) {
        case 1:
            return 20;
        case 2:
            return 241;
        case 3:
            return 242;
        case 4:
            return 19;
        case 5:
            return 18;
        default:
            return 16;
    }
}

int CapToArrowIndex(std::uint32_t cap) {
    switch (cap) {
        case 18:
            return 5;
        case 19:
            return 4;
        case 20:
            return 1;
        case 241:
            return 2;
        case 242:
            return 3;
        default:
            return 0;
    }
}

std::uint32_t CapListToDashCap(int index) {
    switch (index) {
        case 1:
            return 2;
        case 2:
            return 3;
        default:
            return 0;
    }
}

int DashCapToCapList(std::uint32_t dashCap) {
    switch (dashCap) {
        case 2:
            return 1;
        case 3:
            return 2;
        default:
            return 0;
    }
}

bool IsSpiralKind(int pathKind) {
    return pathKind == 3 || pathKind == 4;
}

QStringList JustifyEntries(int pathKind) {
    if (IsSpiralKind(pathKind)) return {QStringLiteral("Top"), QStringLiteral("Bottom")};
    return {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")};
}

const std::vector<int>& FontSizes() {
    static const std::vector<int> sizes = [] {
        std::vector<int> s;
        for (int v = 8; v <= 12; ++v) s.push_back(v);
        for (int v = 14; v <= 200; v += 2) s.push_back(v);
        for (int v = 210; v <= 300; v += 10) s.push_back(v);
        s.push_back(320);
        s.push_back(340);
        return s;
    }();
    return sizes;
}

LabelRect CentredOnOrigin(const LabelRect& rect) {
    const std::int32_t width = rect.right - rect.left;
    const std::int32_t height = rect.bottom - rect.top;
    return LabelRect{-width / 2, -height / 2, width / 2, height / 2};
}

LabelRect DiameterSquare(double diameterInches, double unitsPerInchX, double unitsPerInchY) {
    const auto dx = static_cast<std::int32_t>(std::trunc(unitsPerInchX * diameterInches));
    const auto dy = static_cast<std::int32_t>(std::trunc(unitsPerInchY * diameterInches));
    return LabelRect{-dx / 2, -dy / 2, dx / 2, dy / 2};
}

void PlaceWithAspect(CDrawObj& object, const LabelRect& rect) {
    object.position = rect;
    const int width = std::abs(rect.right - rect.left);
    const int height = std::abs(rect.bottom - rect.top);
    if (height != 0) object.aspectRatio = static_cast<double>(width) / height;
}

}  // namespace brisquel::designer

// The pictures of the special selection handles: drawn at the handle, turned with the way the
// handle moves, at any device pixel ratio; the text's start handle answers over its picture.
#include "designer/document/HandlePictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QImage>
#include <QPainter>

#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"

namespace brisquel::designer {
namespace {

constexpr int kSide = 800;  // document units, the origin in the middle, y up

std::unique_ptr<CDrawObj> Text(std::uint32_t kind, LabelRect position, float rotation) {
    auto text = std::make_unique<CDrawText>(position);
    text->fontName = "Liberation Sans";
    text->fontSize = 24;
    text->text = "Handle";
    text->pathStyle = kind;
    text->rotation = rotation;
    text->RecalcPath();
    return text;
}

std::unique_ptr<CDrawObj> Rect(std::uint32_t shape, const std::function<void(CDrawRect&)>& set) {
    auto rect = std::make_unique<CDrawRect>(LabelRect{-300, 300, 300, -300});
    rect->shape = shape;
    set(*rect);
    return rect;
}

// The tracker in state 1, drawn as the view draws it, at a device pixel ratio.
QImage Tracker(const CDrawObj& object, double ratio) {
    QImage image(static_cast<int>(kSide * ratio), static_cast<int>(kSide * ratio), QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(kSide / 2, kSide / 2);
    painter.scale(1, -1);
    object.DrawTracker(painter, 1);
    return image;
}

// Black ink at a document point.
bool Ink(const QImage& image, QPointF at) {
    const double ratio = image.devicePixelRatio();
    const QRgb pixel = image.pixel(static_cast<int>((kSide / 2 + at.x()) * ratio),
                                   static_cast<int>((kSide / 2 - at.y()) * ratio));
    return qAlpha(pixel) > 200 && qGray(pixel) < 60;
}

TEST(HandlePictures, DrawnAtTheHandleAlongItsWay) {
    struct Case {
        const char* name;
        std::unique_ptr<CDrawObj> object;
        int handle;
        QPointF along;  // the arrow's axis
        bool fourWays;
    };
    Case cases[] = {
        {"straight text at 90 degrees", Text(0, {-200, 50, 200, -50}, 90), 1, {0, 1}, false},
        {"straight text at 0 degrees", Text(0, {-200, 50, 200, -50}, 0), 1, {1, 0}, false},
        {"arc text's start", Text(1, {-300, 300, 300, -300}, 90), 9, {1, 0}, false},
        {"round rectangle's corner",
         Rect(CDrawRect::roundRectangle,
              [](CDrawRect& r) {
                  r.roundness = {100, 100};
              }),
         9,
         {1, 0},
         true},
        {"arc's start", Rect(CDrawRect::arc, [](CDrawRect& r) { r.startAngle = 90; }), 9, {1, 0}, false},
    };
    for (const Case& c : cases) {
        const LabelPoint h = c.object->GetHandle(c.handle);
        const QPointF at(h.x, h.y), across(-c.along.y(), c.along.x());
        for (const double ratio : {1.0, 2.0}) {
            const QImage image = Tracker(*c.object, ratio);
            // An arrow head beside the axis, where a handle square has no ink.
            EXPECT_TRUE(Ink(image, at + 14 * c.along + 4 * across)) << c.name << " at " << ratio;
            EXPECT_TRUE(Ink(image, at - 14 * c.along - 4 * across)) << c.name << " at " << ratio;
            EXPECT_EQ(Ink(image, at + 14 * across + 4 * c.along), c.fourWays) << c.name << " at " << ratio;
        }
    }
}

TEST(HandlePictures, TheStartHandleAnswersOverItsPicture) {
    const auto arc = Text(1, {-300, 300, 300, -300}, 90);
    const LabelPoint h = arc->GetHandle(9);
    EXPECT_EQ(arc->HitTest({h.x + 20, h.y + 20}, true), 9);  // outside a 24 x 24 square
    EXPECT_EQ(arc->HitTest({h.x - 25, h.y - 25}, true), 9);
    EXPECT_EQ(arc->HitTest({h.x + 26, h.y}, true), 0);
    const auto straight = Text(0, {-200, 50, 200, -50}, 90);
    const LabelPoint r = straight->GetHandle(1);
    EXPECT_EQ(straight->HitTest({r.x + 12, r.y}, true), 1);
    EXPECT_EQ(straight->HitTest({r.x + 20, r.y}, true), 0);  // the rotation handle keeps its square
}

}  // namespace
}  // namespace brisquel::designer

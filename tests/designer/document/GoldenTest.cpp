// One small picture per text effect and per fill kind, compared with a reviewed golden
// picture. BRISQUEL_UPDATE_GOLDEN=1 rewrites the goldens (review them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QPainter>

#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

const std::filesystem::path kGoldenDir = std::filesystem::path(BRISQUEL_DOCUMENT_TEST_DIR) / "golden";
// The closest two goldens (embossed and chiseled text) are 10/1000 pixels far off with a
// mean of 1.65; a rendering matches its own golden here exactly.
constexpr long kFarPerMille = 5;
constexpr long kMeanCenti = 80;

// Objects of about 320 x 160 units around the origin, drawn at half size.
QImage Render(CDrawObj& object) {
    QImage image(160, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setWorldTransform(QTransform(0.5, 0, 0, -0.5, 80, 40));
    object.Draw(p);
    p.end();
    return image;
}

// How far one picture is from another: the share of pixels (in thousandths) that differ by
// more than a quarter of the scale in any channel, and the mean difference in 1/100 steps.
struct Distance {
    long farPerMille = 0;
    long meanCenti = 0;
};

Distance Measure(const QImage& a, const QImage& b) {
    long total = 0, far = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            total += d;
            if (d > 64) ++far;
        }
    const long pixels = static_cast<long>(a.width()) * a.height();
    return {far * 1000 / pixels, total * 100 / pixels};
}

// Fonts and anti-aliasing differ a little between machines, so the comparison allows a few
// stray pixels; it is tight enough that no golden passes for another of its group
// (Golden.EveryGoldenIsFarFromTheOthers checks that).
bool Within(const Distance& d) {
    return d.farPerMille <= kFarPerMille && d.meanCenti <= kMeanCenti;
}

QImage Golden(const std::string& name) {
    const auto path = kGoldenDir / (name + ".png");
    return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_ARGB32);
}

::testing::AssertionResult LooksLike(const QImage& actual, const std::string& name) {
    const auto path = kGoldenDir / (name + ".png");
    if (std::getenv("BRISQUEL_UPDATE_GOLDEN") != nullptr) actual.save(QString::fromStdString(path.string()));
    const QImage golden = Golden(name);
    if (golden.isNull()) return ::testing::AssertionFailure() << "no golden " << path;
    if (golden.size() != actual.size()) return ::testing::AssertionFailure() << "size differs";
    const Distance d = Measure(actual, golden);
    if (!Within(d))
        return ::testing::AssertionFailure()
               << name << ": " << d.farPerMille << "/1000 pixels far off, mean " << d.meanCenti << "/100";
    return ::testing::AssertionSuccess();
}

CDrawText EffectText(std::uint8_t edgeStyle) {
    CDrawText t(LabelRect{-150, 60, 150, -60});
    t.fontName = "Liberation Sans";
    t.fontSize = 20;
    t.fontStyle = 1;
    t.text = "Ab";
    t.textColour = 0xFF2040C0;
    t.edgeStyle = edgeStyle;
    t.edgeColour = 0xFFE08000;
    t.edgeSize = 4;
    t.edgeBlur = 64;
    t.RecalcPath();
    return t;
}

TEST(Golden, TextEffects) {
    const char* names[] = {"text_normal",   "text_outline", "text_embossed",
                           "text_chiseled", "text_glowing", "text_neon"};
    for (std::uint8_t style = 0; style < 6; ++style) {
        CDrawText t = EffectText(style);
        EXPECT_TRUE(LooksLike(Render(t), names[style]));
    }
    CDrawText shadow = EffectText(0);
    shadow.shadow = 1;
    shadow.shadowX = 12;
    shadow.shadowY = 12;
    shadow.shadowBlur = 96;
    shadow.shadowTransparency = 30;
    EXPECT_TRUE(LooksLike(Render(shadow), "text_shadow"));
}

TEST(Golden, FillKinds) {
    test::TempRoot root;
    QImage picture(60, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) picture.setPixel(x, y, qRgb(x * 4, y * 6, 128));
    const std::string picturePath = (root / "picture.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(picturePath)));
    const struct {
        const char* name;
        std::function<void(CDrawRect&)> set;
    } cases[] = {
        {"fill_solid",
         [](CDrawRect& r) {
             r.fillColour = 0xFF40A040;
             r.fillTransparency = 30;
         }},
        {"fill_hatch",
         [](CDrawRect& r) {
             r.fillKind = 1;
             r.hatchStyle = 5;
             r.fillColour = 0xFF0000C0;
         }},
        {"fill_picture",
         [&](CDrawRect& r) {
             r.fillKind = 2;
             r.picturePath = picturePath;
             r.pictureFit = 0;
             r.pictureWrapMode = 1;
         }},
        {"fill_path_gradient",
         [](CDrawRect& r) {
             r.fillKind = 3;
             r.fillColour = 0xFFFFFF00;
             r.fillColour2 = 0xFFC00000;
         }},
        {"fill_linear_gradient",
         [](CDrawRect& r) {
             r.fillKind = 4;
             r.gradientDirection = 0;
             r.fillColour = 0xFF00C0FF;
         }},
    };
    for (const auto& c : cases) {
        CDrawRect r(LabelRect{-140, -60, 140, 60});
        r.shape = CDrawRect::ellipse;
        r.lineWidth = 3;
        c.set(r);
        EXPECT_TRUE(LooksLike(Render(r), c.name));
    }
}

// Drawing one effect or fill in place of another must fail: every golden is outside the
// tolerance of every other golden of its group.
TEST(Golden, EveryGoldenIsFarFromTheOthers) {
    const std::vector<std::vector<std::string>> groups{
        {"text_normal", "text_outline", "text_embossed", "text_chiseled", "text_glowing", "text_neon",
         "text_shadow"},
        {"fill_solid", "fill_hatch", "fill_picture", "fill_path_gradient", "fill_linear_gradient"}};
    for (const auto& group : groups)
        for (const auto& a : group)
            for (const auto& b : group) {
                if (a == b) continue;
                const Distance d = Measure(Golden(a), Golden(b));
                EXPECT_FALSE(Within(d)) << a << " passes for " << b << ": " << d.farPerMille << "/1000, mean "
                                        << d.meanCenti << "/100";
            }
}

}  // namespace
}  // namespace brisquel::designer

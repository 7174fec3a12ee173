#pragma once

// A disc label as users print them most: a photo over the whole disc, an ellipse, a box, a
// line and two texts. The photo is a 1417 x 1417 JPEG (the disc at 300 dpi) made here, so no
// large picture is kept with the sources. Shared by the render tests and the render benchmark.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "designer/document/DrawDoc.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"

namespace brisquel::designer::fixture {

constexpr int kDiscPhotoSide = 1417;

// A photo-like picture with smooth shades and hard edges (what a JPEG of a photo holds).
inline bool WriteDiscPhoto(const std::filesystem::path& file) {
    QImage photo(kDiscPhotoSide, kDiscPhotoSide, QImage::Format_RGB32);
    QPainter p(&photo);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kDiscPhotoSide);
    sky.setColorAt(0, QColor(32, 84, 160));
    sky.setColorAt(0.6, QColor(240, 190, 120));
    sky.setColorAt(1, QColor(60, 40, 30));
    p.fillRect(photo.rect(), sky);
    for (int i = 0; i < 24; ++i) {
        const double a = i * 0.2618;
        const QPointF c(708 + 520 * std::cos(a) * (0.4 + 0.025 * i),
                        708 + 520 * std::sin(a) * (0.4 + 0.025 * i));
        QRadialGradient glow(c, 60 + 7 * i);
        glow.setColorAt(0, QColor::fromHsv((i * 15) % 360, 180, 250, 220));
        glow.setColorAt(1, QColor::fromHsv((i * 15) % 360, 220, 90, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 60.0 + 7 * i, 60.0 + 7 * i);
    }
    p.end();
    QImageWriter writer(QString::fromStdString(file.string()), "jpeg");
    writer.setQuality(90);
    return writer.write(photo);
}

// The label's objects on the document's current area, the photo stretched over the disc.
inline void AddDiscPhotoLabel(CDrawDoc& doc, const std::string& photo) {
    auto picture = std::make_unique<CDrawRect>(LabelRect{-708, 708, 709, -709});
    picture->fillKind = 2;
    picture->picturePath = photo;
    picture->pictureFit = 1;
    picture->lineWidth = 0;
    doc.AddObject(std::move(picture));

    auto ellipse = std::make_unique<CDrawRect>(LabelRect{-500, 420, -140, 200});
    ellipse->shape = CDrawRect::ellipse;
    ellipse->fillColour = 0xC0FFD040;
    ellipse->lineColour = 0xFF803000;
    ellipse->lineWidth = 8;
    doc.AddObject(std::move(ellipse));

    auto box = std::make_unique<CDrawRect>(LabelRect{140, 420, 520, 200});
    box->fillColour = 0xFF2060A0;
    box->lineColour = 0xFFFFFFFF;
    box->lineWidth = 6;
    doc.AddObject(std::move(box));

    auto line = std::make_unique<CDrawRect>(LabelRect{-560, -260, 560, -260});
    line->shape = CDrawRect::line;
    line->lineColour = 0xFFFFFFFF;
    line->lineWidth = 10;
    doc.AddObject(std::move(line));

    auto title = std::make_unique<CDrawText>(LabelRect{-650, 650, 650, -650});
    title->text = "SUMMER FESTIVAL 2026";
    title->fontName = "Liberation Sans";
    title->fontSize = 24;
    title->fontStyle = 1;
    title->textColour = 0xFFFFFFFF;
    title->pathStyle = 1;  // along the top of the disc
    title->rotation = 90.0f;
    doc.AddObject(std::move(title));

    auto subtitle = std::make_unique<CDrawText>(LabelRect{-520, -300, 520, -420});
    subtitle->text = "Live recordings, disc one";
    subtitle->fontName = "Liberation Sans";
    subtitle->fontSize = 14;
    subtitle->textColour = 0xFF102030;
    doc.AddObject(std::move(subtitle));
}

}  // namespace brisquel::designer::fixture

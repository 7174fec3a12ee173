// Painting the label document: areas on screen, page bitmaps, printed and picture pages.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <QPainter>

#include "designer/document/DrawDoc.h"
#include "designer/document/DrawText.h"
#include "designer/document/FillKit.h"
#include "designer/document/HatchPattern.h"
#include "designer/document/LargeImage.h"
#include "designer/document/ParallelWork.h"
#include "designer/document/PathShapes.h"
#include "platform/settings/Key.h"

namespace brisquel::designer {
namespace {

constexpr double kPi = 3.141592653589793;

void SetUpQuality(QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
}

// PAPERINFO colours are 0x00BBGGRR.
QColor FromColorRef(std::uint32_t c, int alpha = 255) {
    // The lowest byte is red, so 0x0000FF gives pure red and 0xFF0000 pure blue.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF), alpha);
}

// Leading spaces are skipped by hand because from_chars does not skip them. It ignores the locale
// and stops at the first character that does not fit, so "1,5" gives 1. The finite check is needed
// because it also accepts "inf" and "nan".
double ParseDecimal(const std::string& text, double fallback) {
    double value = fallback;
    const char* first = text.data();
    while (first != text.data() + text.size() && *first == ' ') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    (void)end;
    if (error != std::errc() || !std::isfinite(value)) return fallback;
    return value;
}

// An empty label would be found in every text, so such fields are passed over.
bool HoldsDataField(const std::string& text) {
    for (const DATAFIELD& field : TheDataFieldList())
        if (!field.label.empty() && text.find(field.label) != std::string::npos) return true;
    return false;
}

// A page bitmap larger than this (a template of nonsense size) is not made.
bool PageSizeUsable(const PixelSize& size) {
    // Both limits count: 12000 by 15000 passes the side limit but has 180 million pixels and is
    // refused. A zero size, which GetPageSize gives without a template, is refused too.
    return size.width > 0 && size.height > 0 && size.width <= 30000 && size.height <= 30000 &&
           static_cast<double>(size.width) * size.height <= 160.0e6;
}

}  // namespace

void CDrawDoc::Draw(QPainter& painter, double dpiX, double dpiY, bool printing, bool drawObjects,
                    bool wholePagePicture, const AreaView* view) {
    if (!printing) {
        DrawArea(painter, dpiX, dpiY, currentArea, drawObjects, view);
        return;
    }
    const QImage page =
        wholePagePicture ? RenderPicturePage(dpiX, dpiY) : RenderPrintedPage(dpiX, dpiY, drawObjects);
    if (!page.isNull()) painter.drawImage(QRectF(0, 0, page.width(), page.height()), page);
}

void CDrawDoc::DrawArea(QPainter& painter, double dpiX, double dpiY, int area, bool drawObjects,
                        const AreaView* view, const std::function<bool(std::size_t)>* onlyObjects) {
    // Unlike Paper and Objects, an area out of range draws nothing here instead of falling back to
    // the current one.
    if (area < 0 || area >= kAreaCount) return;
    // A pass over selected objects leaves the paper out, since it would cover what earlier passes
    // had drawn.
    if (onlyObjects == nullptr) DrawPaper(painter, dpiX, dpiY, area);
    if (drawObjects) {
        painter.save();
        // The painter carries the resolution, with a factor of 2 at 600 dpi, so the objects are
        // always told 300. The restore below puts the grid, perforations and mask back into device
        // units.
        painter.scale(dpiX / 300.0, dpiY / 300.0);
        const auto& objects = objects_[static_cast<std::size_t>(area)];
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (onlyObjects == nullptr || (*onlyObjects)(i)) objects[i]->Draw(painter, 300.0, 300.0);
        // A second loop, so that the handles lie above all objects and not just above their own.
        if (view != nullptr && view->active)
            for (const auto& object : objects_[static_cast<std::size_t>(area)])
                if (std::find(view->selection.begin(), view->selection.end(), object.get()) !=
                    view->selection.end())
                    object->DrawTracker(painter, 1);
        painter.restore();
    }
    if (view != nullptr) {
        if (gridShown) DrawGrid(painter, dpiX, dpiY);
        DrawPerforations(painter, dpiX, dpiY);
        DrawMask(painter, dpiX, dpiY, QColor(128, 128, 128, 192), area);
    }
}

QImage CDrawDoc::RenderToBitmap(double dpiX, double dpiY, bool drawObjects, bool whiteBackground) {
    const PixelSize size = GetPageSize(dpiX, dpiY);
    if (!PageSizeUsable(size)) return {};
    // Painting is done in premultiplied form; the conversion at the end gives the straight format
    // that AdjustColours works on.
    QImage page(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
    if (page.isNull()) return {};
    page.fill(whiteBackground ? Qt::white : Qt::transparent);
    PaintPageRows(page, dpiX, dpiY, drawObjects, 0, size.height);
    // Straight alpha in the page's own pixels: a page of tens of megabytes is not held twice.
    page.convertTo(QImage::Format_ARGB32);
    return page;
}

bool CDrawDoc::RenderInBands(double dpiX, double dpiY, bool drawObjects, bool whiteBackground, int bandRows,
                             const std::function<bool(int top, const QImage& rows)>& take) {
    const PixelSize size = GetPageSize(dpiX, dpiY);
    if (!PageSizeUsable(size) || bandRows < 1) return false;
    // Each band is painted with the whole page's transforms, clipped to its rows, into a page
    // of the full size: drawn into an image of the band's size, a shape's coordinates would be
    // moved by the band's offset and rounded differently at the band's edges. The page's
    // memory is one band's, moved on down the page as each band is handed on.
    QImage page = NewSparseImage(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
    if (page.isNull()) return false;
    uchar* bits = page.bits();
    const qsizetype stride = page.bytesPerLine();
    // The last band may be shorter: 1000 rows in bands of 300 start at 0, 300, 600 and 900, the
    // last with 100 rows. The pointer taken above must stay valid throughout, so no copy of the
    // page may be kept in the loop, or the next paint would detach it.
    for (int top = 0; top < size.height; top += bandRows) {
        const int rows = std::min(bandRows, size.height - top);
        // Transparent is zero; white is all bits set, premultiplied too. The band's memory holds
        // the band above's pixels.
        std::memset(bits + top * stride, whiteBackground ? 0xFF : 0, static_cast<std::size_t>(rows * stride));
        PaintPageRows(page, dpiX, dpiY, drawObjects, top, rows);
        // This image only wraps the page's memory. The conversion makes a copy, so the receiver
        // may keep its rows after the memory is used again.
        const QImage band(bits + top * stride, size.width, rows, stride, QImage::Format_ARGB32_Premultiplied);
        if (!take(top, band.convertToFormat(QImage::Format_RGBA8888))) return false;
        MoveRowsDown(page, top, rows);
    }
    return true;
}

void CDrawDoc::PreparePageRows(QImage& page, double dpiX, double dpiY, bool drawObjects, unsigned threads) {
    // The document's own (the paper's picture, the sizes) first, on this thread; then each
    // object is drawn by one thread into no rows at all, which makes its layers.
    PaintPageRows(page, dpiX, dpiY, false, 0, 0);
    if (!drawObjects) return;
    std::size_t most = 0;
    for (const auto& list : objects_) most = std::max(most, list.size());
    // More parts than the longest list has objects would leave threads idle: lists of 3, 1 and 0
    // objects on 4 threads give 3 parts. The minimum of 1 keeps the remainder below from dividing
    // by zero.
    const unsigned parts = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(most)));
    uchar* bits = page.bits();  // taken once: bits() from several threads would race
    // The function captures locals by reference, so this relies on RunParallel returning only when
    // all parts are done.
    RunParallel(static_cast<int>(parts), parts, [&](int part) {
        QImage view(bits, page.width(), page.height(), page.bytesPerLine(), page.format());
        const std::function<bool(std::size_t)> mine = [&](std::size_t i) {
            // Deals the objects out by index: of three parts, part 1 takes 1, 4, 7 and so on. The
            // index is the object's place in its area, so an object shown by several shapes still
            // belongs to one thread.
            return i % parts == static_cast<std::size_t>(part);
        };
        PaintPageRows(view, dpiX, dpiY, true, 0, 0, &mine);
    });
}

void CDrawDoc::PaintPageRows(QImage& page, double dpiX, double dpiY, bool drawObjects, int top, int rows,
                             const std::function<bool(std::size_t)>* onlyObjects) {
    QPainter painter(&page);
    SetUpQuality(painter);
    // Rows of the page only: the same transforms as the whole page's, clipped to the rows.
    const bool band = top > 0 || rows < page.height();
    // With zero rows the clip is empty: everything is run through and no pixel changes, which is
    // what PreparePageRows uses.
    if (band) painter.setClipRect(QRect(0, top, page.width(), rows));
    const CTemplateFile* t = GetTemplate();
    const auto drawObject = [&](int index) {
        const auto* o = GetTemplateObject(index);
        if (o == nullptr || o->areaNumber < 1 || o->areaNumber > kAreaCount) return;
        const QPainterPath outline = BuildAreaOutline(dpiX, dpiY, index, true);
        painter.save();
        // The rotation applies first, about the shape's centre; then y is flipped and the centre
        // moved to its place on the page. At 300 dpi an unrotated shape at (2.5, 3) puts its point
        // (0, 100) at pixel (750, 800).
        painter.setWorldTransform(QTransform().rotate(o->rotation) *
                                  QTransform(1, 0, 0, -1, dpiX * o->x, dpiY * o->y));
        // In a band the shape's clip has to be intersected with the row clip set above; replacing
        // it would let the shape paint outside its rows. The restore brings the row clip back for
        // the next shape.
        painter.setClipPath(outline, band ? Qt::IntersectClip : Qt::ReplaceClip);
        DrawArea(painter, dpiX, dpiY, o->areaNumber - 1, drawObjects, nullptr, onlyObjects);
        painter.restore();
    };
    // A disc printer's page shows only the best matching shape, while a sheet shows each shape
    // whose print flag is set.
    if (t != nullptr && t->kind == CTemplateFile::Printer) {
        drawObject(FindPrinterTemplateObject());
    } else if (t != nullptr) {
        for (std::size_t i = 0; i < t->objects.size(); ++i)
            if (t->objects[i].printFlag != 0) drawObject(static_cast<int>(i));
    }
}

void CDrawDoc::AdjustColours(QImage& image, double s, double gamma) {
    // A factor that is not finite, or a gamma that is not positive, counts as no adjustment.
    const bool saturate = s != 1.0 && std::isfinite(s);
    const bool curve = gamma != 1.0 && std::isfinite(gamma) && gamma > 0;
    if (!saturate && !curve) return;
    // The loop reads and writes straight alpha pixels. Premultiplied ones would mix the
    // transparency into the colours; the alpha itself is passed through unchanged.
    if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
    // The weights add up to 1, so greys keep their value at every saturation.
    constexpr double wr = 0.3086, wg = 0.6094, wb = 0.0820;
    const double t = 1.0 - s;
    std::array<std::uint8_t, 256> table{};
    // The curve is worked out once per level instead of once per pixel. Black and white stay put;
    // a gamma of 2 takes 128 to 64.
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::lround(255.0 * std::pow(i / 255.0, curve ? gamma : 1.0)));
    const auto clamp8 = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            if (saturate) {
                // Each channel is blended between the grey value and itself. At 0.5 pure red
                // becomes (167, 39, 39); above 1 the results can leave the byte range, as at 2.0,
                // where red reaches 431 and the others fall below zero, hence the clamping. The
                // clamped values are also valid indexes for the table.
                const double nr = r * (t * wr + s) + g * (t * wg) + b * (t * wb);
                const double ng = r * (t * wr) + g * (t * wg + s) + b * (t * wb);
                const double nb = r * (t * wr) + g * (t * wg) + b * (t * wb + s);
                r = clamp8(nr);
                g = clamp8(ng);
                b = clamp8(nb);
            }
            if (curve) {
                r = table[static_cast<std::size_t>(r)];
                g = table[static_cast<std::size_t>(g)];
                b = table[static_cast<std::size_t>(b)];
            }
            row[x] = qRgba(r, g, b, qAlpha(row[x]));
        }
    }
}

// Only texts that contain a field's label are laid out again. RenderInBands neither calls this nor
// adjusts colours, so a caller printing in bands has to do both itself.
CDrawDoc::PrintedColours CDrawDoc::PreparePrintedPage() {
    // Each printed page shows the data fields' values of its moment.
    for (auto& list : objects_)
        for (auto& object : list)
            if (auto* text = dynamic_cast<CDrawText*>(object.get());
                text != nullptr && HoldsDataField(text->text))
                text->RecalcPath();
    return {ParseDecimal(ReadProfileString("Saturation", "1.0"), 1.0),
            ParseDecimal(ReadProfileString("Gamma", "1.0"), 1.0)};
}

void CDrawDoc::ReleasePaintLayers() {
    for (auto& list : objects_)
        for (auto& object : list) object->ReleasePaintLayers();
}

QImage CDrawDoc::RenderPrintedPage(double dpiX, double dpiY, bool drawObjects) {
    // This comes before the rendering because it rebuilds the text paths that the page then draws.
    const PrintedColours colours = PreparePrintedPage();
    QImage page = RenderToBitmap(dpiX, dpiY, drawObjects, false);
    AdjustColours(page, colours.saturation, colours.gamma);
    return page;
}

QImage CDrawDoc::RenderPicturePage(double dpiX, double dpiY) {
    const PixelSize size = GetPageSize(dpiX, dpiY);
    if (!PageSizeUsable(size)) return {};
    QImage page(size.width, size.height, QImage::Format_ARGB32);
    page.fill(Qt::transparent);
    const QImage picture = LoadLabelPicture(Paper().picturePath, documentFolder_);
    // A picture that cannot be loaded gives a transparent page, not a null one; null means the
    // page size was unusable.
    if (picture.isNull()) return page;
    // A picture larger than the page gets a negative position and is cropped evenly: 3000 wide on
    // a page of 2550 starts at -225.
    const int dx = (size.width - picture.width() - 1) / 2, dy = (size.height - picture.height() - 1) / 2;
    QPainter painter(&page);
    painter.drawImage(QRect(dx, dy, picture.width(), picture.height()), picture);
    return page;
}

void CDrawDoc::DrawPaper(QPainter& painter, double dpiX, double dpiY, int area) {
    const PAPERINFO& paper = Paper(area);
    const PixelSize size = GetAreaSize(FindTemplateObject(area), dpiX, dpiY);
    const double w = size.width, h = size.height;
    const double b = IsPrinterTemplate() ? 0.0 : GetTemplateBleed();
    // The plain fills cover twice the area's size, which reaches past the shape on every side and
    // leaves the cutting to the clip or the mask. The second rectangle is the area grown by the
    // bleed: 1200 pixels at 300 dpi with a bleed of 0.13 inch run from -639 to 639.
    const QRectF full(-w, -h, 2 * w, 2 * h);
    const QRectF a(-(size.width / 2) - dpiX * b, -(size.height / 2) - dpiY * b, w + 2 * b * dpiX,
                   h + 2 * b * dpiY);
    const double ox = paper.offsetX, oy = paper.offsetY;
    if (!paper.picturePath.empty()) {
        const QImage& picture = paperPicture_.Refresh(paper.picturePath, documentFolder_, false);
        painter.fillRect(full, Qt::white);
        if (picture.isNull()) return;  // an unreadable picture leaves the paper white
        const double s = std::isfinite(paper.scale) && paper.scale > 0 ? paper.scale : 1.0;
        const double pw = picture.width(), ph = picture.height();
        // Offsets are in picture pixels and grow with the scale. Positive ones move the picture
        // left and up, and the corner is cut to whole pixels before scaling.
        const double tx = std::trunc(-ox - pw / 2), ty = std::trunc(-oy - ph / 2);
        if (paper.wrapMode != 4) {
            QBrush brush(WrapTile(picture, paper.wrapMode));
            // The picture is shifted first, then scaled and turned over, because its rows run
            // downwards while the area's y runs upwards. A tiled picture takes no notice of the
            // fit.
            brush.setTransform(QTransform::fromTranslate(tx, ty) * QTransform(s, 0, 0, -s, 0, 0));
            painter.fillRect(a, brush);
        } else {
            double fx = 1, fy = 1;
            // Fit 1 takes the larger ratio so that the picture covers the area and is cropped,
            // while fit 2 stretches each side on its own. A picture of 639 by 426 on 1278 by 1278
            // gets 3 and 3, or 2 and 3. Other values keep the picture's own size.
            if (paper.fit == 1)
                fx = fy = std::max(a.width() / pw, a.height() / ph);
            else if (paper.fit == 2) {
                fx = a.width() / pw;
                fy = a.height() / ph;
            }
            QBrush brush(picture);
            brush.setTransform(QTransform::fromTranslate(tx, ty) * QTransform(s * fx, 0, 0, -s * fy, 0, 0));
            // Filling just the picture's own extent keeps the texture brush from repeating it.
            painter.fillRect(
                QRectF(-s * fx * (ox + pw / 2), s * fy * (oy - ph / 2), s * fx * pw, s * fy * ph), brush);
        }
        return;
    }
    if (paper.hatchStyle < 0) {
        painter.fillRect(full, FromColorRef(paper.colour));
        return;
    }
    // The pattern hangs from the area's centre, moved by the offsets in the same directions as a
    // picture.
    const QPointF anchor(std::trunc(a.x() + a.width() / 2 - ox), std::trunc(oy + a.y() + a.height() / 2));
    const QPoint origin = HatchOrigin(anchor, painter.worldTransform());
    painter.fillRect(full, HatchBrush(ClampHatchIndex(paper.hatchStyle), FromColorRef(paper.colour).rgba(),
                                      FromColorRef(paper.colour2).rgba(), origin, painter.worldTransform()));
}

// Builds the printable shape around the origin. The odd-even rule is what turns the inner ellipse
// into a hole, so callers that combine this path with others must keep that rule.
QPainterPath CDrawDoc::BuildAreaOutline(double dpiX, double dpiY, int objectIndex, bool withBleed) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    const PixelSize size = GetAreaSize(objectIndex, dpiX, dpiY);
    const auto* o = GetTemplateObject(objectIndex);
    double b = withBleed ? GetTemplateBleed() : 0.0;
    double outer, hole, band;
    const bool printer = IsPrinterTemplate();
    if (printer) {
        b = 0;
        outer = GetOuterDiameter();
        hole = GetInnerDiameter();
        band = GetBusDiameter();
    } else {
        if (o == nullptr) return path;
        // The bleed widens the shape on both sides and narrows the hole: with 0.13 inch an outer
        // diameter of 4.65 becomes 4.91 and a hole of 1.45 becomes 1.19. A hole that shrinks to
        // nothing is left out below.
        outer = o->widthOrDiameter + 2 * b;
        hole = o->heightOrHoleDiameter - 2 * b;
        band = o->bandHeight + 2 * b;
    }
    const QRectF r(-(size.width / 2) - dpiX * b, -(size.height / 2) - dpiY * b, size.width + 2 * b * dpiX,
                   size.height + 2 * b * dpiY);
    if (!printer && o->shape == CTemplateFile::Rectangle) {
        path.addRect(r);
        return path;
    }
    if (outer > band && outer > 0) {
        // The angle at which the circle reaches half the band's height. An outer diameter of 4
        // with a band of 2 gives 30 degrees, so arcs of 60 degrees remain at the right and left,
        // and the flat sides join their ends.
        const double a = std::asin(std::clamp(band / outer, -1.0, 1.0)) * 180.0 / kPi;
        AddEllipticArc(path, r, a, -2 * a);
        AddEllipticArc(path, r, 180 + a, -2 * a);
        path.closeSubpath();
    } else {
        path.addEllipse(r);
    }
    if (outer > 0 && hole > 0) {
        // The hole is scaled from the outer rectangle so that it stays concentric and follows the
        // same rounding and the two resolutions.
        const double k = hole / outer;
        path.addEllipse(QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k));
    }
    return path;
}

void CDrawDoc::DrawMask(QPainter& painter, double dpiX, double dpiY, const QColor& colour, int area) {
    const int index = FindTemplateObject(area);
    const PixelSize size = GetAreaSize(index, dpiX, dpiY);
    QPainterPath region;
    region.setFillRule(Qt::OddEvenFill);
    region.addRect(QRectF(-size.width, -size.height, 2.0 * size.width, 2.0 * size.height));
    // Under the odd-even rule the shape cancels the rectangle, so the colour falls outside the
    // shape and into the hole. The outline is taken without bleed, which greys the bleed zone as
    // well.
    region.addPath(BuildAreaOutline(dpiX, dpiY, index, false));
    painter.fillPath(region, colour);
}

void CDrawDoc::BuildGridPaths(double dpiX, double dpiY) {
    double w = 0, h = 0;
    if (IsPrinterTemplate()) {
        w = h = GetOuterDiameter();
    } else if (const auto* o = GetTemplateObject(FindTemplateObject(-1))) {
        w = o->widthOrDiameter;
        h = o->shape == CTemplateFile::Disc ? o->widthOrDiameter : o->heightOrHoleDiameter;
    }
    const QRectF e(-dpiX * w / 2, -dpiY * h / 2, dpiX * w, dpiY * h);
    // The extent changes with the resolution and the shape's size, so an equal one means the
    // stored paths still fit.
    if (e == gridExtent_) return;
    gridExtent_ = e;
    for (auto& p : gridPaths_) p = QPainterPath();
    // fine and coarse: 0, 1 metric; 2, 3 inch.
    const auto addLines = [&](int fine, int coarse, double stepX, double stepY, int coarseEvery) {
        // A step of zero would never reach the edge and the loops below would not end.
        if (!(stepX > 0) || !(stepY > 0)) return;
        const auto line = [&](int target, QPointF a, QPointF b) {
            auto& path = gridPaths_[static_cast<std::size_t>(target)];
            path.moveTo(a);
            path.lineTo(b);
            path.closeSubpath();
        };
        // Lines go outwards from the centre in pairs and stop short of the edge.
        for (int k = 0; k * stepX < w / 2 * dpiX; ++k)
            for (const double x : {k * stepX, -k * stepX}) {
                const int target = (k % coarseEvery == 0) ? coarse : fine;
                line(target, {x, e.top()}, {x, e.bottom()});
                // Coarse lines go into the fine path too, so that path holds the complete grid.
                if (target == coarse && fine != coarse) line(fine, {x, e.top()}, {x, e.bottom()});
            }
        for (int k = 0; k * stepY < h / 2 * dpiY; ++k)
            for (const double y : {k * stepY, -k * stepY}) {
                const int target = (k % coarseEvery == 0) ? coarse : fine;
                line(target, {e.left(), y}, {e.right(), y});
                if (target == coarse && fine != coarse) line(fine, {e.left(), y}, {e.right(), y});
            }
    };
    // One line per millimetre, every tenth one coarse: 11.8 and 118 pixels at 300 dpi.
    addLines(0, 1, dpiX / 25.4, dpiY / 25.4, 10);
    // Fine and coarse name the same path here, so the last argument has no effect. Path 2 gets
    // tenths of an inch and path 3 half inches.
    addLines(2, 2, dpiX / 10, dpiY / 10, 1 << 30);
    addLines(3, 3, dpiX / 2, dpiY / 2, 1 << 30);
}

void CDrawDoc::DrawGrid(QPainter& painter, double dpiX, double dpiY) {
    BuildGridPaths(dpiX, dpiY);
    const auto units =
        settings::Key(settings::Hive::User, "Software\\Glimmerpad\\Glimmerpad\\Settings").GetDword("Units");
    const QPen coarse(QColor(0, 0, 0, 128), 1), fine(QColor(0, 0, 0, 64), 1);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The unit setting is shared by all printers and read at every paint. Zero means metric; a
    // missing value counts as 1 and gives inches.
    if (units.value_or(1) != 0) {
        painter.strokePath(gridPaths_[3], coarse);
        painter.strokePath(gridPaths_[2], fine);
    } else {
        painter.strokePath(gridPaths_[1], coarse);
        painter.strokePath(gridPaths_[0], fine);
    }
    painter.restore();
}

void CDrawDoc::DrawPerforations(QPainter& painter, double dpiX, double dpiY) {
    const auto* o = GetTemplateObject(FindTemplateObject(-1));
    if (o == nullptr) return;
    QPen pen(Qt::black, 1);
    pen.setStyle(Qt::DashLine);
    painter.save();
    painter.setPen(pen);
    // Perforations are stored in page inches with y downwards, so the shape's position is
    // subtracted and y turned over. For a shape at (2.5, 3) the page point (2.5, 1) lies two
    // inches above its centre.
    for (const auto& perf : o->perforations)
        painter.drawLine(QPointF((perf.x1 - o->x) * dpiX, (o->y - perf.y1) * dpiY),
                         QPointF((perf.x2 - o->x) * dpiX, (o->y - perf.y2) * dpiY));
    painter.restore();
}

}  // namespace brisquel::designer

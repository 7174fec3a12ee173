// Text layout: glyph outlines on straight lines, arcs and spirals.
#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QTransform>

#include "designer/document/DataField.h"
#include "designer/document/DrawText.h"

namespace brisquel::designer {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kGlyphGroup = 20;

double Rad(double degrees) {
    return degrees * kPi / 180.0;
}
double Deg(double radians) {
    return radians * 180.0 / kPi;
}

// A negative amount enlarges the rectangle, which LayoutCurved uses to step outwards.
QRectF Shrunk(const QRectF& r, double by) {
    return QRectF(r.x() + by, r.y() + by, r.width() - 2 * by, r.height() - 2 * by);
}

}  // namespace

// What every layout step shares while one text path is built.
struct CDrawText::Layout {
    QFont font;
    double fontHeight = 0;
    double ascent = 0;
    double width = 0, height = 0;
    QPainterPath group;  // glyphs waiting to join the text path
    int grouped = 0;

    QPainterPath Glyph(const QString& character) const {
        QPainterPath glyph;
        // The top of the character cell sits at the origin.
        glyph.addText(QPointF(0, ascent), font, character);
        return glyph;
    }
    // Glyphs reach the target in groups of kGlyphGroup. A line of 45 glyphs is joined twice here
    // and leaves 5 waiting, so each line's layout must end with Flush or its last glyphs would be
    // missing.
    void Add(QPainterPath& target, const QPainterPath& glyph) {
        group.addPath(glyph);
        if (++grouped == kGlyphGroup) Flush(target);
    }
    void Flush(QPainterPath& target) {
        if (grouped > 0) target.addPath(group);
        group = QPainterPath();
        grouped = 0;
    }
};

int CDrawText::CountLines(const QString& text) {
    return static_cast<int>(text.count(QStringLiteral("\r\n"))) + 1;
}

// An index outside the text gives an empty line. Splitting yields as many parts as CountLines
// reports, so loops up to that count reach every line.
QString CDrawText::GetLine(const QString& text, int n) {
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    return (n >= 0 && n < lines.size()) ? lines[n] : QString();
}

QFont CDrawText::MakeFont(const std::string& name, std::int32_t points, std::uint32_t style, double dpi) {
    const std::int32_t size = std::clamp(points, kMinFontSize, kMaxFontSize);
    // Whole-number arithmetic: 12 points at 300 dpi give 50 pixels, 10 points give 41. The
    // resolution loses its fraction before the multiplication.
    const auto em = static_cast<unsigned>(static_cast<unsigned>(size) * static_cast<unsigned>(dpi) / 72u);
    QFont font(QString::fromStdString(name));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(static_cast<int>(std::max(1u, em)));
    font.setBold((style & 1) != 0);
    font.setItalic((style & 2) != 0);
    font.setUnderline((style & 4) != 0);
    font.setStrikeOut((style & 8) != 0);
    // The layouts measure and place every character alone. Kerning would make the width of a whole
    // line differ from the sum of its characters.
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Tracking is counted per code point, as the layout loops step, so a surrogate pair gets it once.
// Four characters with an advance of 30 and tracking -5 measure 10. The lower limit keeps strongly
// negative tracking from giving a zero or negative width.
double CDrawText::MeasureLine(const QString& text, const QFont& font, std::int32_t tracking) {
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text) +
                         static_cast<double>(text.toUcs4().size()) * static_cast<double>(tracking);
    return width < 0.1 ? 0.1 : width;
}

// Finds the step by halving: it starts at half a turn and moves by 90, 45 and so on, back while
// the chord is long enough and onwards while it is too short. On a circle of diameter 200 with
// chord 100 it tries 180, 90, 45, 67.5 and closes in on 60. The step is positive when clockwise is
// set and negative otherwise. A chord too long for the ellipse drives it towards a full turn.
double CDrawText::FindChordStep(double px, double py, double w, double h, double chord, double angle,
                                double travelled, double growth, bool clockwise, QPointF* end,
                                double* direction) {
    double a = clockwise ? 180.0 : -180.0;
    double half = 180.0;
    double x = px, y = py;
    for (int i = 0; i < 24; ++i) {
        // With growth 0, as LayoutArcLine passes it, the ellipse keeps its size.
        const double g = (travelled + a) / 360.0 * growth;
        x = std::cos(Rad(angle + a)) * (w - g) / 2;
        y = -std::sin(Rad(angle + a)) * (h - g) / 2;
        const double e = std::hypot(x - px, y - py);
        half /= 2;
        if (chord <= e)
            a = a >= 0 ? a - half : a + half;
        else
            a = a >= 0 ? a + half : a - half;
    }
    // The end belongs to the last angle tried, which differs from the returned step by about
    // 0.00001 degrees after 24 halvings.
    if (end != nullptr) *end = QPointF(x, y);
    if (direction != nullptr) *direction = Deg(std::atan2(y - py, x - px));
    return a;
}

// Works in a fixed order: data fields, font, rectangle of a straight text, then outlines. The
// substitution goes into a copy, so the labels in the text field survive and can be filled in
// again next time.
void CDrawText::RecalcPath() {
    std::string substituted = text;
    if (!substituted.empty()) {
        DataFieldContext context = SystemDataFieldContext();
        context.folder = DocumentFolder();
        substituted = SubstituteDataFields(TheDataFieldList(), substituted, context);
    }
    const QString content = QString::fromStdString(substituted);

    Layout layout;
    layout.font = MakeFont(fontName, fontSize, fontStyle, kLayoutDpi);
    const QFontMetricsF metrics(layout.font);
    layout.fontHeight = metrics.lineSpacing();
    layout.ascent = metrics.ascent();

    if (PathKind() == 0) {
        const int lines = CountLines(content);
        double widest = 0.0;
        for (int n = 0; n < lines; ++n) {
            const double w = MeasureLine(GetLine(content, n), layout.font, tracking);
            if (widest < w) widest = w + std::clamp(fontSize, kMinFontSize, kMaxFontSize);
        }
        double lineHeight = layout.fontHeight + leading;
        if (lineHeight < 0.1) lineHeight = 0.1;
        const double total = lines * lineHeight;
        const std::int32_t cx = (position.left + position.right) / 2,
                           cy = (position.top + position.bottom) / 2;
        // The limit of 1.0e8 keeps the conversion within 32 bits, even for very long text or
        // extreme tracking.
        const auto halfWidth = static_cast<std::int32_t>(std::min(widest / 2 + 1.0, 1.0e8));
        const auto halfHeight = static_cast<std::int32_t>(std::min(total / 2 + 1.0, 1.0e8));
        // The centre stays where it was and the top gets the larger y, since label coordinates run
        // upwards.
        position = {cx - halfWidth, cy + halfHeight, cx + halfWidth, cy - halfHeight};
        RecomputeAspectRatio();
    }
    // Measured only now, because straight text has just changed its rectangle.
    const LabelRect n = Normalized(position);
    layout.width = static_cast<double>(n.right) - n.left;
    layout.height = static_cast<double>(n.bottom) - n.top;

    textPath = QPainterPath();
    textPath.setFillRule(Qt::OddEvenFill);
    if (PathKind() == 0)
        LayoutStraight(content, layout);
    else
        LayoutCurved(content, layout);
    textPath.setFillRule(Qt::OddEvenFill);
}

// Lays the lines out downwards from the top in equal bands, then turns the whole block at once.
// CountLines returns at least 1, so the division holds.
void CDrawText::LayoutStraight(const QString& content, Layout& layout) {
    const int lines = CountLines(content);
    const double w = layout.width, h = layout.height;
    double band = h / lines;
    if (band < 0.1) band = 0.1;
    QRectF lineRect(0, 0, w, band);
    // A justification above 2 is treated as 0, which starts at the left edge.
    const int alignment = justification <= 2 ? static_cast<int>(justification) : 0;
    for (int n = 0; n < lines; ++n) {
        LayoutLineStraight(GetLine(content, n), layout, lineRect, alignment);
        lineRect.translate(0, band);
    }
    // Centre the block on the origin, turn it, put it back and mirror y: the text is upright
    // at rotation 90 and turns about the rectangle's centre.
    const QTransform m = QTransform::fromTranslate(0, -h) * QTransform::fromTranslate(-w / 2, h / 2) *
                         QTransform().rotate(90.0 - rotation) * QTransform::fromTranslate(w / 2, -h / 2) *
                         QTransform(1, 0, 0, -1, 0, 0);
    // At rotation 90 a point (x, y) ends at (x, h - y), so the top of the first line lands on the
    // upper edge.
    textPath = m.map(textPath);
}

void CDrawText::LayoutLineStraight(const QString& lineIn, Layout& layout, const QRectF& lineRect,
                                   int alignment) {
    // Centred lines lose their outer blanks, which would otherwise shift the visible text; the
    // other alignments keep them.
    const QString line = alignment == 1 ? lineIn.trimmed() : lineIn;
    const double lineWidth = MeasureLine(line, layout.font, tracking);
    // RecalcPath adds the font size as a margin to the width, and it is taken off again here. A
    // single line of 500 in 12 points gets a rectangle of 514, so centring starts at 1 and right
    // alignment at 2.
    const double points = std::clamp(fontSize, kMinFontSize, kMaxFontSize);
    double offset = 0;
    if (alignment == 1)
        offset = ((lineRect.width() - lineWidth) - points) / 2;
    else if (alignment == 2)
        offset = (lineRect.width() - lineWidth) - points;
    double advance = 0;
    for (const char32_t code : line.toUcs4()) {
        const QString c = QString::fromUcs4(&code, 1);
        const double cw = MeasureLine(c, layout.font, tracking);
        // Puts the middle of the character cell on the middle of the band, so leading is shared
        // between the space above and below.
        const QTransform place =
            QTransform::fromTranslate(0, -layout.fontHeight / 2) *
            QTransform::fromTranslate(advance + offset - lineRect.x(), lineRect.y() + lineRect.height() / 2);
        layout.Add(textPath, place.map(layout.Glyph(c)));
        advance += cw;
    }
    layout.Flush(textPath);
}

void CDrawText::LayoutCurved(const QString& content, Layout& layout) {
    const int lines = CountLines(content);
    const std::uint32_t kind = PathKind();
    double lineHeight = layout.fontHeight + leading;
    if (lineHeight < 0.1) lineHeight = 0.1;
    // The last line needs no leading after it: three lines of font height 50 with leading 10 take
    // 3 x 60 - 10 = 170.
    bandWidth = static_cast<float>(lines * lineHeight - leading);
    QRectF r(0, 0, layout.width, layout.height);
    // Kinds 1 and 3 begin at the outer edge and work inwards. Kinds 2 and 4 begin at the innermost
    // line and grow outwards, so the rectangle is first shrunk by all lines but one.
    if (kind == 2 || kind == 4) r = Shrunk(r, (lines - 1) * lineHeight);

    const QPointF c = r.center();
    const auto onEllipse = [&](double degrees) {
        return QPointF(c.x() + (r.width() / 2) * std::cos(Rad(degrees)),
                       c.y() + (r.height() / 2) * std::sin(Rad(degrees)));
    };
    const QPointF p1 = onEllipse(rotation), pA = onEllipse(rotation + 0.1), pB = onEllipse(rotation - 0.1);
    // The two points 0.1 degrees to either side give the tangent; a further 90 degrees points into
    // the ellipse.
    const double normal = Deg(std::atan2(pA.y() - pB.y(), pA.x() - pB.x())) + 90.0;
    const QPointF q = p1 + lineHeight * QPointF(std::cos(Rad(normal)), std::sin(Rad(normal)));
    // Turns the point one line height inside the edge into an ellipse parameter, negated because
    // the layout runs in a mirrored frame. On a circle larger than the line height this is simply
    // minus the rotation: 90 gives -90.
    const double start = -Deg(std::atan2((q.y() - c.y()) * r.width(), (q.x() - c.x()) * r.height()));

    for (int n = 0; n < lines; ++n) {
        const QString line = GetLine(content, n);
        const bool arcKind = kind == 1 || kind == 2;
        // Arcs know justifications 0 to 2 and spirals 0 and 1; with other values nothing is drawn.
        if (arcKind ? justification > 2 : justification > 1) continue;
        if (kind == 1 || kind == 2)
            LayoutArcLine(line, layout, r, kind == 1, start);
        else if (kind == 3 || kind == 4)
            LayoutSpiral(line, layout, r, kind == 3, start, lineHeight);
        else
            continue;
        r = (kind == 1 || kind == 3) ? Shrunk(r, lineHeight) : Shrunk(r, -lineHeight);
    }
}

namespace {

// Moves a glyph cell onto the ellipse: its middle on the baseline at the anchor, its advance
// along (or against) the chord, mirrored into the label's y-up frame about the centre of r.
QTransform PlaceOnCurve(double cw, double bw, double bh, double fontHeight, double delta, double rho,
                        QPointF anchor, const QRectF& r) {
    // Half the difference between cell and glyph width centres the glyph in its cell: tracking 10
    // moves it by 5. Qt applies the factors from left to right, so their order matters.
    return QTransform::fromTranslate((cw - bw) / 2, (fontHeight - bh) / 2) *
           QTransform::fromTranslate(0, -fontHeight / 2) *
           QTransform().rotate(360.0 - (delta - 180.0 + rho)) *
           QTransform::fromTranslate(-anchor.x(), anchor.y()) *
           QTransform(-1, 0, 0, 1, r.x() + r.width() / 2, r.y() + r.height() / 2);
}

}  // namespace

// Walks along the ellipse through the middle of the line, one chord per character. Justification 2
// steps against the angle, the others with it.
void CDrawText::LayoutArcLine(const QString& lineIn, Layout& layout, const QRectF& r, bool clockwise,
                              double start) {
    const QRectF e = Shrunk(r, layout.fontHeight / 2);
    const int j = static_cast<int>(justification);
    double t = start;
    const double rho = ((j == 2 && clockwise) || (j != 2 && !clockwise)) ? 180.0 : 0.0;
    QString line = lineIn;
    if (j == 1) {
        line = line.trimmed();
        const auto n = static_cast<int>(line.toUcs4().size());
        if (n > 0) {
            const double average = MeasureLine(line, layout.font, tracking) / n;
            const auto back = [&] {
                return FindChordStep((e.width() / 2) * std::cos(Rad(t)), -(e.height() / 2) * std::sin(Rad(t)),
                                     e.width(), e.height(), average, t, 0, 0, false, nullptr, nullptr);
            };
            // Centring steps back by half the characters at their average width, and an odd count
            // adds half a step: five characters go back two and a half. Each step starts from the
            // new angle, since equal chords span different angles on an ellipse.
            for (int i = 0; i < n / 2; ++i) t += back();
            if (n % 2 == 1) t += back() / 2;
        }
    }
    const QList<uint> codes = line.toUcs4();
    const auto n = static_cast<int>(codes.size());
    const QFontMetricsF metrics(layout.font);
    // True exactly when rho is 0. Otherwise the walk runs against the reading direction, so the
    // characters are taken from the last to the first and anchored at the chord's far end.
    const bool forward = (clockwise && j != 2) || (!clockwise && j == 2);
    for (int i = 0; i < n; ++i) {
        const QPointF p((e.width() / 2) * std::cos(Rad(t)), -(e.height() / 2) * std::sin(Rad(t)));
        const char32_t code = codes[forward ? i : n - 1 - i];
        const QString c = QString::fromUcs4(&code, 1);
        const double cw = MeasureLine(c, layout.font, tracking);
        QPointF chordEnd;
        double delta = 0;
        const double a =
            FindChordStep(p.x(), p.y(), e.width(), e.height(), cw, t, 0, 0, j != 2, &chordEnd, &delta);
        const QPointF anchor = rho == 180.0 ? chordEnd : p;
        const double bw = metrics.horizontalAdvance(c), bh = layout.fontHeight;
        layout.Add(textPath,
                   PlaceOnCurve(cw, bw, bh, layout.fontHeight, delta, rho, anchor, r).map(layout.Glyph(c)));
        t += a;
    }
    layout.Flush(textPath);
}

void CDrawText::LayoutSpiral(const QString& line, Layout& layout, const QRectF& r, bool clockwise,
                             double start, double lineHeight) {
    const QRectF e = Shrunk(r, layout.fontHeight / 2);
    const bool top = justification == 0;
    double t = start, travelled = 0;
    const double rho = top ? 0.0 : 180.0;
    const QList<uint> codes = line.toUcs4();
    const auto n = static_cast<int>(codes.size());
    const QFontMetricsF metrics(layout.font);
    bool first = true;
    QPointF current;
    for (int i = 0; i < n; ++i) {
        const char32_t code = codes[top ? i : n - 1 - i];
        const QString c = QString::fromUcs4(&code, 1);
        const double w = e.width() - travelled / 360.0 * lineHeight;
        const double h = e.height() - travelled / 360.0 * lineHeight;
        // Only the first character takes its start from the ellipse. Later ones start at the end
        // of the previous chord, so the cells stay joined while the spiral narrows.
        if (first) current = QPointF((w / 2) * std::cos(Rad(t)), -(h / 2) * std::sin(Rad(t)));
        first = false;
        const double cw = MeasureLine(c, layout.font, tracking);
        const bool stepClockwise = top ? clockwise : !clockwise;
        QPointF chordEnd;
        double delta = 0;
        const double a = FindChordStep(current.x(), current.y(), w, h, cw, t, travelled, lineHeight,
                                       stepClockwise, &chordEnd, &delta);
        const QPointF anchor = top ? current : chordEnd;
        const double bw = metrics.horizontalAdvance(c), bh = layout.fontHeight;
        layout.Add(textPath,
                   PlaceOnCurve(cw, bw, bh, layout.fontHeight, delta, rho, anchor, r).map(layout.Glyph(c)));
        t += a;
        // The step is positive exactly in the case where it is added, so the angle travelled grows
        // with every character in either direction.
        travelled += ((top && clockwise) || (!top && !clockwise)) ? a : -a;
        current = chordEnd;
    }
    layout.Flush(textPath);
    // Each turn widens the ring by one line height: 540 degrees at 60 add 90. Every line adds its
    // own share to the value LayoutCurved has set, and hit tests and guides use the sum.
    bandWidth += static_cast<float>(travelled / 360.0 * lineHeight);
}

}  // namespace brisquel::designer

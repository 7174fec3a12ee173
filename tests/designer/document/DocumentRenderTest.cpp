// Page bitmaps of the label document, checked with probes at chosen points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QPainter>
#include <QProcess>

#include "designer/document/DataField.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/document/ImageEncoder.h"
#include "platform/settings/Key.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// At this resolution an inch is 100 pixels, so the default 2 x 2 in sheet gives a 200 x 200 page
// with its centre at pixel (100, 100), and probe offsets from there read as hundredths of an inch.
constexpr double kDpi = 100;

// For a disc the shared size fields hold the outer and the hole diameter. The band is the height
// left between two straight cuts: 1.6 on a 1.5 in disc cuts nothing, 1.0 cuts it above and below.
// Lengths are in inches.
CTemplateFile::CTemplateObject Disc(double x, double y, double diameter, double hole, double band) {
    CTemplateFile::CTemplateObject o;
    o.areaNumber = 1;
    o.shape = CTemplateFile::Disc;
    o.x = x;
    o.y = y;
    o.widthOrDiameter = diameter;
    o.heightOrHoleDiameter = hole;
    o.bandHeight = band;
    return o;
}

CTemplateFile Sheet(std::vector<CTemplateFile::CTemplateObject> objects, double w = 2, double h = 2) {
    CTemplateFile t;
    t.kind = CTemplateFile::Sheet;
    t.areaCount = 1;
    t.pageWidth = w;
    t.pageHeight = h;
    t.objects = std::move(objects);
    return t;
}

// Whether the path holds a vertical line at x.
bool HasVertical(const QPainterPath& path, double x) {
    // Grid lines are looked for as a MoveTo followed by another point. The x values are derived
    // from millimetres, hence the small tolerance, and differing y values rule out a point of no
    // length.
    for (int i = 0; i + 1 < path.elementCount(); ++i) {
        const auto a = path.elementAt(i), b = path.elementAt(i + 1);
        if (a.isMoveTo() && std::abs(a.x - x) < 1e-6 && std::abs(b.x - x) < 1e-6 && a.y != b.y) return true;
    }
    return false;
}

// The document is given a pointer to templates_, so a test may change a template in place and the
// next render follows it. templates_ is declared before doc_ and therefore outlives it.
class DocumentRender : public ::testing::Test {
protected:
    // The list must be filled before its address is handed over. Index 0 is set last, so the one
    // template here is in use whatever choice the new document started with.
    void Use(CTemplateFile t) {
        templates_ = {std::move(t)};
        doc_.SetTemplates(&templates_);
        doc_.SetPrinterName("render");
        doc_.OnNewDocument();
        doc_.SetTemplateIndex(0);
    }
    settings::Key Profile() {
        // The last part of the key is the printer name given in Use(); the two must stay equal, or
        // settings written here would not reach the document's renders.
        return settings::Key(settings::Hive::User, "Software\\Glimmerpad\\Glimmerpad\\render");
    }
    // Alpha is ignored, so a clear pixel (0, 0, 0, 0) does not count as white. The margins allow
    // for small rounding and edge smoothing.
    static bool White(QRgb p) { return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245; }
    static bool Red(QRgb p) { return qRed(p) > 240 && qGreen(p) < 15 && qBlue(p) < 15; }

    test::TempRoot root_;
    std::vector<CTemplateFile> templates_;
    CDrawDoc doc_;
};

TEST_F(DocumentRender, DiscAreaWithBleedHoleAndOutside) {
    Use(Sheet({Disc(1, 1, 1.5, 0.5, 1.6)}));
    doc_.SetBackgroundColor(0x0000FF);  // red as 0x00BBGGRR
    const QImage page = doc_.RenderToBitmap(kDpi, kDpi, true, true);
    ASSERT_EQ(page.size(), QSize(200, 200));
    // Offsets are pixels from the page centre. With the 0.13 in bleed the ink runs from radius 25
    // - 13 = 12 to 75 + 13 = 88: 20 and 84 are inked thanks to the bleed alone, while 0 and 92
    // stay paper.
    const auto at = [&](double dx, double dy) {
        return page.pixel(100 + static_cast<int>(dx), 100 + static_cast<int>(dy));
    };
    EXPECT_TRUE(Red(at(50, 0)));     // in the disc
    EXPECT_TRUE(White(at(0, 0)));    // in the hole (0.5 in less twice the 0.13 in bleed)
    EXPECT_TRUE(Red(at(0, 20)));     // the hole shrinks by the bleed
    EXPECT_TRUE(Red(at(-84, 0)));    // in the bleed beyond 0.75 in
    EXPECT_TRUE(White(at(-92, 0)));  // outside
    // The inked pixels span the disc with its bleed, to a pixel.
    int left = 200, right = -1, top = 200, bottom = -1;
    // The limits start inside out, so the first inked pixel sets all four. A blank page would
    // leave a width of -1 - 200 + 1 = -200 and fail below.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (!White(page.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    const int expected = static_cast<int>((1.5 + 2 * 0.13) * kDpi);  // 176
    EXPECT_NEAR(right - left + 1, expected, 2);
    EXPECT_NEAR(bottom - top + 1, expected, 2);
    // The centre lies between pixels 99 and 100: a span of 176 pixels from 12 to 187 has its
    // middle at 99.5.
    EXPECT_NEAR((left + right) / 2.0, 100, 1);
}

TEST_F(DocumentRender, BandCutDiscAndRotationOfATemplateObject) {
    auto cut = Disc(1, 1, 1.5, 0.2, 1.0);  // chords at +-0.5 in (+- 0.63 with the bleed)
    Use(Sheet({cut}));
    doc_.SetBackgroundColor(0x0000FF);
    const QImage page = doc_.RenderToBitmap(kDpi, kDpi, true, true);
    // The chord lies 63 pixels from the centre, so 60 is inked and 68 is not, though both are
    // within the radius of 88. Sideways nothing is cut, and 80 is still inked.
    EXPECT_TRUE(Red(page.pixel(100, 100 - 60)));
    EXPECT_TRUE(White(page.pixel(100, 100 - 68)));
    EXPECT_TRUE(Red(page.pixel(100 - 80, 100)));
    // Turned a quarter: the chords are now left and right.
    templates_[0].objects[0].rotation = 90;
    // No setter is called after the change: the render reads the template through the document's
    // pointer. The probes swap axes, so 68 is now cut off sideways and 80 upwards is inked.
    const QImage turned = doc_.RenderToBitmap(kDpi, kDpi, true, true);
    EXPECT_TRUE(White(turned.pixel(100 - 68, 100)));
    EXPECT_TRUE(Red(turned.pixel(100, 100 - 80)));
}

TEST_F(DocumentRender, ObjectsKeepTheirUnitsAndYPointsUp) {
    Use(Sheet({Disc(1, 1, 1.5, 0.1, 1.6)}));
    auto rect = std::make_unique<CDrawRect>(LabelRect{0, 60, 60, 120});  // above and right of the centre
    // Object colours are 0xAARRGGBB, so this is opaque blue, whereas the document's background
    // colours keep red in the low byte.
    rect->fillColour = 0xFF0000FF;
    rect->flags = 2;
    doc_.AddObject(std::move(rect));
    // 300 units per inch on a 100 dpi page: the square lies 20 to 40 pixels up and right.
    const QImage page = doc_.RenderToBitmap(kDpi, kDpi, true, true);
    // The probe is 10 pixels right and 30 up, which is (30, 90) in units and inside the square's 0
    // to 60 by 60 to 120. The next probe is its mirror image below the centre and would be blue if
    // y pointed down.
    EXPECT_EQ(page.pixel(110, 70), qRgb(0, 0, 255));
    EXPECT_TRUE(White(page.pixel(110, 130)));
    // Without objects only the paper shows.
    EXPECT_TRUE(White(doc_.RenderToBitmap(kDpi, kDpi, false, true).pixel(110, 70)));
}

TEST_F(DocumentRender, ClearedPrintFlagsGiveABlankPage) {
    auto disc = Disc(1, 1, 1.5, 0.5, 1.6);
    // The flag is cleared before Use() takes its copy of the disc. The red background would show
    // at once if the area were still printed.
    disc.printFlag = 0;
    Use(Sheet({disc}));
    doc_.SetBackgroundColor(0x0000FF);
    const QImage white = doc_.RenderToBitmap(kDpi, kDpi, true, true);
    const QImage clear = doc_.RenderToBitmap(kDpi, kDpi, true, false);
    // Steps of 7 give 29 x 29 probes over the page, enough to meet both the ring and the paper
    // around it. The white page must be exact white, the other fully clear.
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 200; x += 7) {
            EXPECT_EQ(white.pixel(x, y), qRgb(255, 255, 255));
            EXPECT_EQ(qAlpha(clear.pixel(x, y)), 0);
        }
}

TEST_F(DocumentRender, PaperHatchRepeatsEveryEightPixels) {
    Use(Sheet({Disc(1, 1, 1.5, 0.1, 1.6)}));
    doc_.SetHatchStyle(1);  // vertical lines
    // The first colour draws the hatch lines and the second fills the gaps, which is why the dark
    // columns are the few.
    doc_.SetBackgroundColor(0x000000);
    doc_.SetBackgroundColor2(0xFFFFFF);
    const QImage page = doc_.RenderToBitmap(kDpi, kDpi, false, true);
    int dark = 0;
    // Columns 60 to 139 are ten periods of eight pixels with one dark column in each, hence 10.
    // The comparison reads as far as column 147, still within the disc, whose edge without bleed
    // is at 175.
    for (int x = 60; x < 140; ++x) {
        EXPECT_EQ(page.pixel(x, 100), page.pixel(x + 8, 100)) << x;
        if (qRed(page.pixel(x, 100)) < 128) ++dark;
    }
    EXPECT_EQ(dark, 10);
}

TEST_F(DocumentRender, PrintedPageFollowsSaturationAndGamma) {
    Use(Sheet({Disc(1, 1, 1.5, 0.5, 1.6)}));
    // In 0x00BBGGRR order this is red 255, green 128, blue 32: three different channels, so both a
    // loss of saturation and a change of gamma can be seen.
    doc_.SetBackgroundColor(0x2080FF);
    const QImage plain = doc_.RenderToBitmap(kDpi, kDpi, true, false);
    EXPECT_EQ(doc_.RenderPrintedPage(kDpi, kDpi, true), plain);  // "1.0" and "1.0" by default
    // The settings are stored as text, and each changed value must show in the next printed page
    // without telling the document.
    ASSERT_TRUE(Profile().SetString("Saturation", "0.0"));
    const QRgb grey = doc_.RenderPrintedPage(kDpi, kDpi, true).pixel(150, 100);
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
    // Saturation goes back to neutral first, so that the next difference comes from gamma alone.
    ASSERT_TRUE(Profile().SetString("Saturation", "1.0"));
    ASSERT_TRUE(Profile().SetString("Gamma", "2.0"));
    const QRgb darker = doc_.RenderPrintedPage(kDpi, kDpi, true).pixel(150, 100);
    // Full intensity is a fixed point of a gamma curve, while a middle value moves: 128 / 255
    // squared is about 0.25, or 64. The test asks just that green falls below its 128.
    EXPECT_EQ(qRed(darker), 255);
    EXPECT_LT(qGreen(darker), 0x80);
    // Text that is not a number must act like the default 1.0, so the page equals the plain one
    // again.
    ASSERT_TRUE(Profile().SetString("Gamma", "nonsense"));
    EXPECT_EQ(doc_.RenderPrintedPage(kDpi, kDpi, true), plain);
    // Printing through the one entry draws that page at the painter's origin.
    QImage printed(200, 200, QImage::Format_ARGB32);
    // Starting from a clear image shows that drawing adds no paper: pixel (2, 2), outside the
    // disc, keeps alpha 0. The hole at (100, 100) must match the plain page as well.
    printed.fill(Qt::transparent);
    QPainter p(&printed);
    doc_.Draw(p, kDpi, kDpi, true, true, false);
    p.end();
    EXPECT_EQ(printed.pixel(150, 100), plain.pixel(150, 100));
    EXPECT_EQ(printed.pixel(100, 100), plain.pixel(100, 100));
    EXPECT_EQ(qAlpha(printed.pixel(2, 2)), 0);
}

// Adds a disc printer's template and a picture in three colours, so that the colour at a point
// tells which part of the picture landed there. The disc has a radius of 150 units, and at 300 dpi
// a unit is a pixel.
class PrinterRender : public DocumentRender {
protected:
    void SetUp() override {
        CTemplateFile t;
        t.kind = CTemplateFile::Printer;
        t.areaCount = 1;
        t.pageWidth = t.pageHeight = 2;
        t.objects = {Disc(1, 1, 1.0, 0.1, 1.2)};
        Use(std::move(t));
        // A picture of three bands, 600 x 300: red, green, blue.
        QImage bands(600, 300, QImage::Format_ARGB32);
        QPainter p(&bands);
        p.fillRect(0, 0, 200, 300, Qt::red);
        p.fillRect(200, 0, 200, 300, Qt::green);
        p.fillRect(400, 0, 200, 300, Qt::blue);
        // Painting must have ended before the image is saved.
        p.end();
        picture_ = (root_ / "bands.png").string();
        ASSERT_TRUE(bands.save(QString::fromStdString(picture_)));
        doc_.SetPicturePath(picture_);
        doc_.SetPictureWrapMode(4);
    }
    // The colour at a point of the area (units from its centre, y up) on a 300 dpi page.
    QRgb At(int x, int y) {
        // The page is rendered anew for each probe, so a probe follows whatever was set just
        // before it.
        const QImage page = doc_.RenderToBitmap(300, 300, false, true);
        return page.pixel(300 + x, 300 - y);
    }
    std::string picture_;
};

TEST_F(PrinterRender, FitCoversOrSqueezesThePicture) {
    doc_.SetPictureFit(1);  // scale 1: the middle 300 pixels show
    // At scale 1 the picture spans -300 to 300 and its green band -100 to 100. So -75 is green,
    // while 140 to either side falls in the red and the blue band.
    EXPECT_EQ(At(-75, 0), qRgb(0, 255, 0));
    EXPECT_EQ(At(-140, 0), qRgb(255, 0, 0));
    EXPECT_EQ(At(140, 0), qRgb(0, 0, 255));
    doc_.SetPictureFit(2);  // squeezed to 300 x 300
    // Squeezed to half its width, the picture has bands of 100: red from -150 to -50, green to 50,
    // blue to 150. The same point at -75 is therefore red now. Green is probed at y = 100 to keep
    // clear of the hole.
    EXPECT_EQ(At(-75, 0), qRgb(255, 0, 0));
    EXPECT_EQ(At(75, 0), qRgb(0, 0, 255));
    EXPECT_EQ(At(0, 100), qRgb(0, 255, 0));
}

TEST_F(PrinterRender, OffsetsAndScaleMoveThePicture) {
    doc_.SetPictureFit(0);
    // The offset is multiplied by the scale: 10 x 2 = 20. The green band then runs from -220 to
    // 180, and -140 lies in it.
    doc_.SetPicturePlacement(10, 0, 2.0);  // the centre moves 20 units left
    // The green band runs from -200 to 200 around the picture's centre at scale 2.
    EXPECT_EQ(At(-140, 0), qRgb(0, 255, 0));
    // With the centre at 120 the green band starts at 120 - 200 = -80, so -100 is just inside the
    // red one.
    doc_.SetPicturePlacement(-60, 0, 2.0);  // 120 units right: the red band reaches -80 - 200
    EXPECT_EQ(At(-100, 0), qRgb(255, 0, 0));
    // An unreadable picture leaves the paper white.
    doc_.SetPicturePath((root_ / "missing.png").string());
    // With the former picture this point would be green, so white also shows that the old picture
    // is no longer drawn. It lies clear of the hole.
    EXPECT_EQ(At(0, 50), qRgb(255, 255, 255));
}

TEST_F(PrinterRender, PicturePageIsCentredOnePixelPerUnit) {
    QImage dot(10, 6, QImage::Format_ARGB32);
    dot.fill(Qt::blue);
    const std::string path = (root_ / "dot.png").string();
    ASSERT_TRUE(dot.save(QString::fromStdString(path)));
    doc_.SetBackgroundPicture(path);
    const QImage page = doc_.RenderPicturePage(300, 300);
    ASSERT_EQ(page.size(), QSize(600, 600));
    // Integer division gives 294 and 296, so the dot covers columns 294 to 303 and rows 296 to
    // 301. Without the -1 it would start one pixel further right and down; the probes on both
    // sides catch such a shift.
    const int dx = (600 - 10 - 1) / 2, dy = (600 - 6 - 1) / 2;
    EXPECT_EQ(page.pixel(dx, dy), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(dx + 9, dy + 5), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(page.pixel(dx - 1, dy)), 0);
    EXPECT_EQ(qAlpha(page.pixel(dx + 10, dy)), 0);
}

TEST_F(DocumentRender, OutlinesGridAndMask) {
    Use(Sheet({Disc(1, 1, 1.5, 0.5, 2.0)}));
    // The outline is in 300 units per inch around the centre and here leaves out the bleed: radius
    // 225, hole 75. With the bleed the later chord would lie at 189 instead of 150 and let 160 in.
    const QPainterPath full = doc_.BuildAreaOutline(300, 300, 0, false);
    EXPECT_TRUE(full.contains(QPointF(0, 200)));
    EXPECT_FALSE(full.contains(QPointF(0, 0)));  // the hole
    templates_[0].objects[0].bandHeight = 1.0;
    const QPainterPath cut = doc_.BuildAreaOutline(300, 300, 0, false);
    EXPECT_TRUE(cut.contains(QPointF(0, 140)));
    EXPECT_FALSE(cut.contains(QPointF(0, 160)));  // beyond the chord at 150
    EXPECT_FALSE(cut.contains(QPointF(0, -160)));

    // The 1 mm grid of a 1.5 in disc reaches just below +-0.75 in; every tenth line is coarse.
    doc_.BuildGridPaths(300, 300);
    const double mm = 300 / 25.4;
    // The lines run the full extent, so the bounds are exactly 225 each way although the outermost
    // vertical is at 19 mm, or 224.4 units; 20 mm would be 236.2. The band cut set above does not
    // shorten the grid.
    EXPECT_EQ(doc_.GridPath(0).boundingRect(), QRectF(-225, -225, 450, 450));
    EXPECT_TRUE(HasVertical(doc_.GridPath(0), 19 * mm));
    EXPECT_TRUE(HasVertical(doc_.GridPath(0), -19 * mm));
    EXPECT_FALSE(HasVertical(doc_.GridPath(0), 20 * mm));
    EXPECT_TRUE(HasVertical(doc_.GridPath(1), 10 * mm));
    EXPECT_TRUE(HasVertical(doc_.GridPath(1), 0));
    EXPECT_FALSE(HasVertical(doc_.GridPath(1), 9 * mm));
    // Paths 2 and 3 are the inch pair: the fine one has a line at 0.7 in, and the coarse one has a
    // line at half an inch but none at a tenth.
    EXPECT_TRUE(HasVertical(doc_.GridPath(2), 0.7 * 300));
    EXPECT_TRUE(HasVertical(doc_.GridPath(3), -0.5 * 300));
    EXPECT_FALSE(HasVertical(doc_.GridPath(3), 0.1 * 300));
    // Another extent rebuilds every path.
    templates_[0].objects[0].widthOrDiameter = 1.0;
    doc_.BuildGridPaths(300, 300);
    EXPECT_NEAR(doc_.GridPath(0).boundingRect().width(), 300, 1e-6);

    QImage image(900, 900, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setWorldTransform(QTransform(1, 0, 0, -1, 450, 450));
    doc_.DrawMask(p, 300, 300, QColor(128, 128, 128, 192), 0);
    p.end();
    // The disc is 1.0 in wide by now, so its clear ring runs from 75 to 150 units: 100 is in it,
    // the centre is in the hole and 160 is beyond the edge. The mask is translucent, so masked
    // points are checked as no longer white.
    EXPECT_EQ(image.pixel(450, 450 - 100), qRgb(255, 255, 255));  // the printable ring
    EXPECT_NE(image.pixel(450, 450), qRgb(255, 255, 255));        // the hole is masked
    EXPECT_NE(image.pixel(450 + 160, 450), qRgb(255, 255, 255));
}

TEST_F(DocumentRender, ScreenPaintAddsHandlesAndTheMask) {
    Use(Sheet({Disc(1, 1, 1.5, 0.5, 1.6)}));
    auto* rect = doc_.AddObject(std::make_unique<CDrawRect>(LabelRect{-60, 60, 60, -60}));
    rect->flags = 0;  // neither fill nor outline: only its handles can show
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    // Each call starts from a white image, so nothing of the former paint remains. The painter is
    // local and has finished before the pixels are probed.
    const auto paint = [&](const AreaView* view) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setWorldTransform(QTransform(1, 0, 0, -1, 300, 300));
        doc_.DrawArea(p, 300, 300, 0, true, view);
    };
    AreaView view;
    view.selection = {rect};
    paint(&view);
    // This is 10 units below the rectangle's upper left corner, a place in the ring that is
    // otherwise white; the inactive view below confirms it.
    EXPECT_EQ(qRed(image.pixel(300 - 60, 300 - 60 + 10)), 0);     // the black square of handle 1
    // Even with the bleed the disc ends at 225 + 39 = 264 units, so 290 is outside it.
    EXPECT_NE(image.pixel(300 + 290, 300), qRgb(255, 255, 255));  // outside the disc: masked
    EXPECT_EQ(image.pixel(300 + 150, 300), qRgb(255, 255, 255));  // in the ring: clear
    // An inactive view keeps its selection but must not show the handles.
    view.active = false;
    paint(&view);
    EXPECT_EQ(image.pixel(300 - 60, 300 - 60 + 10), qRgb(255, 255, 255));
    paint(nullptr);
    EXPECT_EQ(image.pixel(300 + 290, 300), qRgb(255, 255, 255));  // no view: no mask
}

TEST_F(DocumentRender, PrintedPagesShowTheDataFieldsOfTheirMoment) {
    Use(Sheet({Disc(1, 1, 1.5, 0.1, 1.6)}));
    DATAFIELD field = NewDataField(TheDataFieldList());
    field.kind = DFT_SERIAL;
    field.serial = 1;
    TheDataFieldList().push_back(field);
    auto text = std::make_unique<CDrawText>(LabelRect{-100, 50, 100, -50});
    text->fontName = "Liberation Sans";
    text->text = field.label;
    // The document owns the object from here on; the plain pointer is kept to measure the text
    // path after printing.
    auto* object = static_cast<CDrawText*>(doc_.AddObject(std::move(text)));
    // The bounds are kept by value, since printing rebuilds the path.
    const QRectF one = object->textPath.boundingRect();
    // The serial grows from one digit to seven, so a path brought up to date is well over three
    // times as wide. Nothing but the print render is asked to refresh it.
    TheDataFieldList()[0].serial = 1000000;
    doc_.RenderPrintedPage(kDpi, kDpi, true);
    EXPECT_GT(object->textPath.boundingRect().width(), 3 * one.width());
    // The list is shared beyond this document, so the field must go before another test runs.
    TheDataFieldList().clear();
}

TEST_F(DocumentRender, ToolRendersTheLabelsPageBitmap) {
    // Programs and test programs share the build tree's bin folder.
    const auto tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "glimmerpad-render";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "glimmerpad-render is not built in this tree";
    std::filesystem::create_directories(root_ / "Templates");
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when it is loaded below.
        std::ofstream(root_ / "Templates" / "Default.tmp")
            << "PRINTER\nDisc printer\n\n2\n2\n0\n0\nDISC\n1\nDisc\n1\n1\n1.5\n0.5\nENDOBJECT\nEND\n";
    }
    CTemplateFile t;
    ASSERT_TRUE(t.Load(root_ / "Templates" / "Default.tmp"));
    Use(t);
    doc_.SetBackgroundColor(0x0000FF);
    ASSERT_TRUE(doc_.OnSaveDocument(root_ / "label.qlb"));
    const QString out = QString::fromStdString((root_ / "page.png").string());
    // The call waits for the tool and returns its exit code; a tool that cannot start or crashes
    // gives a negative number and fails the check too.
    const int status = QProcess::execute(
        QString::fromStdString(tool.string()),
        {"--dpi", "100", "--templates", QString::fromStdString((root_ / "Templates").string()),
         QString::fromStdString((root_ / "label.qlb").string()), out});
    ASSERT_EQ(status, 0);
    const QImage page(out);
    ASSERT_EQ(page.size(), QSize(200, 200));
    EXPECT_TRUE(Red(page.pixel(100 + 50, 100)));
    EXPECT_TRUE(White(page.pixel(100, 100)));
    EXPECT_TRUE(White(page.pixel(5, 5)));
    EXPECT_NE(QProcess::execute(QString::fromStdString(tool.string()), {"--dpi", "x", "a.qlb", out}), 0);
}

TEST(ImageEncoder, ChoosesByExtensionOrMimeType) {
    // An empty MIME type marks a name that must find no encoder. The cases cover upper case, a dot
    // in a folder's name, a MIME type given in place of a file name, and no extension at all.
    const struct {
        const char* name;
        const char* mime;
    } cases[] = {{"LABEL.PNG", "image/png"}, {"a/b.c/label.jpeg", "image/jpeg"},
                 {"x.JPG", "image/jpeg"},    {"image/tiff", "image/tiff"},
                 {"y.tif", "image/tiff"},    {"z.bmp", "image/bmp"},
                 {"label.xyz", ""},          {"noextension", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CImageEncoder encoder(c.name);
        EXPECT_EQ(encoder.Found(), *c.mime != 0);
        EXPECT_EQ(encoder.MimeType(), c.mime);
    }
}

TEST(ImageEncoder, SavesReadablePicturesAndRefusesUnknownOnes) {
    test::TempRoot root;
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(qRgb(200, 10, 10));
    for (const char* name : {"a.png", "a.jpg", "a.tiff", "a.bmp"}) {
        SCOPED_TRACE(name);
        const std::string path = (root / name).string();
        EXPECT_EQ(CImageEncoder(name).Save(image, path), CImageEncoder::Ok);
        const QImage back(QString::fromStdString(path));
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), image.size());
        // The margin is for JPEG, which may alter the colour slightly; the same check serves the
        // lossless formats.
        EXPECT_NEAR(qRed(back.pixel(20, 15)), 200, 8);
    }
    CImageEncoder jpeg("x.jpg");
    jpeg.jpegQuality = 5;
    const std::string low = (root / "low.jpg").string(), high = (root / "a.jpg").string();
    ASSERT_EQ(jpeg.Save(image, low), CImageEncoder::Ok);
    EXPECT_TRUE(std::filesystem::exists(low));
    const std::string unknown = (root / "a.xyz").string();
    EXPECT_EQ(CImageEncoder("a.xyz").Save(image, unknown), CImageEncoder::GenericError);
    // The refusal must come before the target is created, so no empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(unknown));
}

}  // namespace
}  // namespace brisquel::designer

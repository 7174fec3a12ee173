// The label page rendered in bands on several threads against the one-thread render of the
// print engine: the same bytes, whatever the threads and wherever the print origin puts the
// label.
#include <gtest/gtest.h>
#include <sched.h>

#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "DiscPrinterTemplate.h"
#include "designer/document/DataField.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/editor/print/BandedPage.h"
#include "designer/editor/print/PrintPage.h"
#include "designer/editor/undo/UndoManager.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

constexpr double kDpi = 300;

class BandedPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTheUndoManager(&undo_);
        templates_.push_back(testing::DiscPrinter("1.8"));
        doc_.SetTemplates(&templates_);
        doc_.OnNewDocument();
        // A photo as the paper, texts on arcs with a glow and a soft shadow (one holding a
        // serial field), a path and a linear gradient and a hatch: every kind of paint that reaches past a
        // band's rows.
        QImage photo(400, 300, QImage::Format_RGB32);
        {
            QPainter p(&photo);
            for (int y = 0; y < 300; y += 10)
                for (int x = 0; x < 400; x += 16)
                    p.fillRect(x, y, 16, 10, QColor::fromHsv((x + y) % 360, 180, 220));
        }
        const std::string photoPath = (root_.path() / "photo.png").string();
        ASSERT_TRUE(photo.save(QString::fromStdString(photoPath)));
        doc_.SetPicturePath(photoPath);

        DATAFIELD field = NewDataField(TheDataFieldList());
        field.kind = DFT_SERIAL;
        field.serial = 1000;
        TheDataFieldList() = {field};
        for (int i = 0; i < 3; ++i) {
            auto text = std::make_unique<CDrawText>(
                LabelRect{-240 + 30 * i, 240 - 30 * i, 240 - 30 * i, -240 + 30 * i});
            text->fontName = "Liberation Sans";
            text->fontSize = 14 + 2 * i;
            text->pathStyle = 1 + (i % 2);
            text->rotation = 70.0f * i;
            text->text = i == 0 ? "No. " + field.label : "Text on an arc " + std::to_string(i);
            text->edgeStyle = 4;
            text->edgeColour = 0xFFFFFFFF;
            text->edgeSize = 3;
            text->edgeBlur = 32;
            text->shadow = 1;
            text->shadowX = 6;
            text->shadowY = 6;
            text->shadowBlur = 32;
            doc_.AddObject(std::move(text));
        }
        auto gradient = std::make_unique<CDrawRect>(LabelRect{-280, 250, 270, -260});
        gradient->shape = CDrawRect::ellipse;
        gradient->fillKind = 3;
        gradient->fillColour = 0xFF2060E0;
        gradient->fillColour2 = 0x80FFFF00;
        doc_.AddObject(std::move(gradient));
        auto linear = std::make_unique<CDrawRect>(LabelRect{-260, -150, 260, -230});
        linear->shape = CDrawRect::roundRectangle;
        linear->fillKind = 4;  // a linear gradient
        linear->fillColour = 0xFFF5A623;
        linear->fillColour2 = 0xFFD0021B;
        doc_.AddObject(std::move(linear));
        auto hatch = std::make_unique<CDrawRect>(LabelRect{30, -40, 200, -170});
        hatch->fillKind = 1;
        hatch->hatchStyle = 7;
        doc_.AddObject(std::move(hatch));
    }
    void TearDown() override {
        TheDataFieldList().clear();
        SetTheUndoManager(nullptr);
    }

    // The page as the print engine drew it on one thread: the label on a white page at the
    // origin, then made RGB. The thread runs on one core meanwhile, so that no layer is made
    // in bands either.
    QImage OneThreadPage(DevicePoint origin) {
        cpu_set_t all;
        CPU_ZERO(&all);
        EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        struct Restore {
            cpu_set_t& all;
            ~Restore() { sched_setaffinity(0, sizeof all, &all); }
        } restore{all};
        const PixelSize size = doc_.GetPageSize(kDpi, kDpi);
        QImage page(size.width, size.height, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.translate(origin.x, origin.y);
            PrintPage(doc_, painter, kDpi, kDpi, "", false);
        }
        return page.convertToFormat(QImage::Format_RGB888);
    }

    test::TempRoot root_;
    CUndoManager undo_;
    std::vector<CTemplateFile> templates_;
    CDrawDoc doc_;
};

TEST_F(BandedPageTest, EveryThreadCountGivesTheOneThreadBytes) {
    struct Case {
        unsigned threads;
        DevicePoint origin;
    };
    for (const Case c : {Case{1, {0, 0}}, Case{3, {13, 7}}, Case{8, {-9, 21}}, Case{5, {4, -30}}}) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + " origin " + std::to_string(c.origin.x) + "," +
                     std::to_string(c.origin.y));
        TheDataFieldList()[0].serial = 1000;
        const QImage expected = OneThreadPage(c.origin);
        ASSERT_NE(expected.pixel(300, 150), qRgb(255, 255, 255));  // the label is there
        TheDataFieldList()[0].serial = 1000;
        const QImage banded =
            RenderLabelPageInBands(doc_, doc_.GetPageSize(kDpi, kDpi), c.origin, kDpi, kDpi, c.threads);
        ASSERT_EQ(banded.format(), QImage::Format_RGB888);
        ASSERT_EQ(banded.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < banded.height(); ++y)
            differing += std::memcmp(banded.constScanLine(y), expected.constScanLine(y),
                                     static_cast<std::size_t>(3 * banded.width())) != 0;
        EXPECT_EQ(differing, 0) << "rows differ";
        // Both stepped the serial field on once.
        EXPECT_EQ(TheDataFieldList()[0].serial, 1001u);
    }
}

// A page of other proportions than the label's: taller (made in the label's own pixels) and
// narrower (made apart), each with the label's rows where the one-thread page has them.
TEST_F(BandedPageTest, APageOfAnotherSizeHoldsTheSameRows) {
    const PixelSize label = doc_.GetPageSize(kDpi, kDpi);
    const DevicePoint origin{-5, 30};
    TheDataFieldList()[0].serial = 1000;
    const QImage expected = OneThreadPage(origin);
    for (const PixelSize size :
         {PixelSize{label.width, label.height + 50}, PixelSize{label.width - 40, label.height}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        TheDataFieldList()[0].serial = 1000;
        const QImage banded = RenderLabelPageInBands(doc_, size, origin, kDpi, kDpi, 3);
        ASSERT_EQ(banded.size(), QSize(size.width, size.height));
        const int width = std::min(size.width, label.width), rows = std::min(size.height, label.height);
        int differing = 0;
        for (int y = 0; y < rows; ++y)
            differing += std::memcmp(banded.constScanLine(y), expected.constScanLine(y),
                                     static_cast<std::size_t>(3 * width)) != 0;
        EXPECT_EQ(differing, 0) << "rows differ";
        for (int y = label.height + origin.y; y < size.height; ++y)  // below the label
            ASSERT_EQ(banded.pixel(size.width / 2, y), qRgb(255, 255, 255)) << "row " << y;
    }
}

TEST_F(BandedPageTest, ThePageIsWhiteWhereTheLabelDoesNotReach) {
    const QImage banded = RenderLabelPageInBands(doc_, {700, 650}, {0, 0}, kDpi, kDpi, 4);
    ASSERT_EQ(banded.size(), QSize(700, 650));
    EXPECT_EQ(banded.pixel(699, 649), qRgb(255, 255, 255));
    EXPECT_EQ(banded.pixel(0, 0), qRgb(255, 255, 255));  // outside the disc
}

}  // namespace
}  // namespace brisquel::designer

// The disc label with a photo over the whole disc, rendered as the render tool and the print
// do, against the render made the long way: the page painted premultiplied and then copied
// into straight alpha, the photo copied again upside down. The pixels must be the same.
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "designer/document/ImageEncoder.h"
#include "designer/document/PageRowWriter.h"
#include "designer/document/PictureCache.h"
#include "designer/document/PngRowWriter.h"
#include "designer/document/TemplateFile.h"
#include "tests/designer/document/DiscPhotoLabel.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

class DiscPhotoRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture::WriteDiscPhoto(photo_));
        templates_ = LoadTemplates(test::BuildDir() / "share/brisquel/Templates", [](const std::string&) {});
        ASSERT_FALSE(templates_.empty());
        doc_.SetTemplates(&templates_);
        doc_.OnNewDocument();
        fixture::AddDiscPhotoLabel(doc_, photo_.string());
    }

    // The page as it was made before: painted premultiplied, then a second full copy in ARGB32.
    QImage TwoImageRender(double dpi, bool white) {
        const PixelSize size = doc_.GetPageSize(dpi, dpi);
        QImage page(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
        page.fill(white ? Qt::white : Qt::transparent);
        doc_.PaintPageRows(page, dpi, dpi, true, 0, size.height);
        return page.convertToFormat(QImage::Format_ARGB32);
    }

    test::TempRoot root_;
    std::filesystem::path photo_ = root_ / "photo.jpg";
    std::vector<CTemplateFile> templates_;
    CDrawDoc doc_;
};

TEST_F(DiscPhotoRender, PageIsThePixelsOfTheTwoImageRender) {
    struct Case {
        double dpi;
        bool white;
    };
    for (const Case c : {Case{600, true}, Case{150, false}}) {
        SCOPED_TRACE(c.dpi);
        const QImage page = doc_.RenderToBitmap(c.dpi, c.dpi, true, c.white);
        ASSERT_EQ(page.format(), QImage::Format_ARGB32);
        ASSERT_EQ(page.size(), QSize(static_cast<int>(4.72 * c.dpi), static_cast<int>(4.72 * c.dpi)));
        EXPECT_TRUE(page == TwoImageRender(c.dpi, c.white));
    }
}

TEST_F(DiscPhotoRender, PictureIsTheFileTurnedUpsideDownOnce) {
    const QImage file = LoadLabelPicture(photo_.string(), {});
    ASSERT_EQ(file.size(), QSize(fixture::kDiscPhotoSide, fixture::kDiscPhotoSide));
    const QImage premultiplied = file.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    PictureCache flipped, upright;
    EXPECT_TRUE(flipped.Refresh(photo_.string()) == premultiplied.mirrored(false, true));
    EXPECT_TRUE(upright.Refresh(photo_.string(), {}, false) == premultiplied);
    EXPECT_EQ(flipped.Refresh(photo_.string()).format(), QImage::Format_ARGB32_Premultiplied);
}

// PNG is lossless: what the render tool writes reads back as the page, alpha included.
TEST_F(DiscPhotoRender, PngReadsBackAsThePage) {
    for (const bool white : {true, false}) {
        const QImage page = doc_.RenderToBitmap(300, 300, true, white);
        const auto file = root_ / (white ? "white.png" : "clear.png");
        ASSERT_EQ(CImageEncoder(file.string()).Save(page, file.string()), CImageEncoder::Ok);
        const QImage back =
            QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(back == page) << (white ? "white" : "clear");
    }
}

// The page painted and written a band of rows at a time (as the render tool writes PNG) reads
// back as the whole page, pixel for pixel: no seam at the bands' edges. The band height does
// not divide the page, so the last band is short.
TEST_F(DiscPhotoRender, BandedPngReadsBackAsTheWholePage) {
    struct Case {
        double dpi;
        bool white;
        int bandRows;
    };
    for (const Case c :
         {Case{600, true, 256}, Case{600, false, 256}, Case{150, true, 100}, Case{150, false, 37}}) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, white " << c.white << ", rows " << c.bandRows);
        const PixelSize size = doc_.GetPageSize(c.dpi, c.dpi);
        ASSERT_NE(size.height % c.bandRows, 0);
        const auto file = root_ / "banded.png";
        PngRowWriter writer(file.string(), size.width, size.height, 0);
        ASSERT_TRUE(writer.Ok());
        int next = 0;
        ASSERT_TRUE(
            doc_.RenderInBands(c.dpi, c.dpi, true, c.white, c.bandRows, [&](int top, const QImage& rows) {
                EXPECT_EQ(top, next);
                EXPECT_EQ(rows.format(), QImage::Format_RGBA8888);
                next = top + rows.height();
                return writer.WriteRows(rows);
            }));
        ASSERT_TRUE(writer.Finish());
        EXPECT_EQ(next, size.height);
        const QImage back =
            QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
        const QImage whole = TwoImageRender(c.dpi, c.white);
        ASSERT_EQ(back.size(), whole.size());
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            if (std::memcmp(back.constScanLine(y), whole.constScanLine(y),
                            static_cast<std::size_t>(4 * whole.width())) != 0)
                ++differing;
        EXPECT_EQ(differing, 0) << "rows differ from the whole-page render";
    }
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// BMP, JPEG and TIFF written a band of rows at a time as the render tool writes them are the
// very files the picture encoder writes for the whole page: the same bytes, so the same
// pixels, alpha dropped for BMP and JPEG. The resolution is stated per inch at 600 dpi and per
// centimetre at 254 dpi (100 dots per centimetre).
TEST_F(DiscPhotoRender, BandedFilesAreTheWholePageEncodersFiles) {
    struct Case {
        double dpi;
        bool white;
        int bandRows;
    };
    for (const Case c : {Case{600, true, 256}, Case{254, false, 37}}) {
        const PixelSize size = doc_.GetPageSize(c.dpi, c.dpi);
        const int dotsPerMeter = static_cast<int>(c.dpi / 0.0254 + 0.5);
        QImage page = doc_.RenderToBitmap(c.dpi, c.dpi, true, c.white);
        page.setDotsPerMeterX(dotsPerMeter);
        page.setDotsPerMeterY(dotsPerMeter);
        for (const char* extension : {".bmp", ".jpg", ".tif"}) {
            SCOPED_TRACE(testing::Message() << c.dpi << " dpi, white " << c.white << ", " << extension);
            const CImageEncoder encoder(extension);
            ASSERT_TRUE(CanWriteInRows(encoder));
            const auto whole = root_ / (std::string("whole") + extension);
            const auto banded = root_ / (std::string("banded") + extension);
            ASSERT_EQ(encoder.Save(page, whole.string()), CImageEncoder::Ok);
            const auto writer =
                OpenPageRowWriter(encoder, banded.string(), size.width, size.height, dotsPerMeter);
            ASSERT_TRUE(writer->Ok());
            ASSERT_TRUE(doc_.RenderInBands(c.dpi, c.dpi, true, c.white, c.bandRows,
                                           [&](int, const QImage& rows) { return writer->WriteRows(rows); }));
            ASSERT_TRUE(writer->Finish());
            const std::string bytes = FileBytes(banded);
            ASSERT_FALSE(bytes.empty());
            EXPECT_TRUE(bytes == FileBytes(whole)) << "the files differ";
        }
        // The lossless ones read back as the page.
        const QImage tiff(QString::fromStdString((root_ / "banded.tif").string()));
        EXPECT_TRUE(tiff.convertToFormat(QImage::Format_ARGB32) == page);
        const QImage bmp(QString::fromStdString((root_ / "banded.bmp").string()));
        EXPECT_TRUE(bmp.convertToFormat(QImage::Format_RGB32) == page.convertToFormat(QImage::Format_RGB32));
    }
}

// A refused band stops the render, and a writer given too few rows does not call the file whole.
TEST_F(DiscPhotoRender, RefusedBandStopsAndShortPngIsNotWhole) {
    int bands = 0;
    EXPECT_FALSE(doc_.RenderInBands(150, 150, true, true, 100, [&](int, const QImage&) {
        ++bands;
        return false;
    }));
    EXPECT_EQ(bands, 1);
    const auto file = root_ / "short.png";
    PngRowWriter writer(file.string(), 708, 708, 0);
    ASSERT_TRUE(writer.Ok());
    EXPECT_TRUE(writer.WriteRows(doc_.RenderToBitmap(150, 150, true, true).copy(0, 0, 708, 100)));
    EXPECT_FALSE(writer.WriteRows(QImage(700, 10, QImage::Format_ARGB32)));
    EXPECT_FALSE(writer.Finish());
    EXPECT_FALSE(PngRowWriter((root_ / "no/such/folder/x.png").string(), 10, 10, 0).Ok());
}

}  // namespace
}  // namespace brisquel::designer

// Whether JPEG data runs to its end marker: a picture cut short decodes with a grey rest, so
// the data itself has to tell.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <fstream>
#include <vector>

#include "designer/document/JpegEnd.h"
#include "designer/document/PictureCache.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// Encodes a small picture with varied pixels, so that the data holds real scan content and not
// just headers. The progressive form spreads the picture over several scans, so a checker has to
// go on past the first one to find the end.
std::vector<std::uint8_t> Jpeg(bool progressive) {
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 5, y * 7, (x ^ y) * 3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return {bytes.begin(), bytes.end()};
}

TEST(JpegEnd, WholeDataReachesItsEndAndEveryCutShortCopyDoesNot) {
    for (const bool progressive : {false, true}) {
        std::vector<std::uint8_t> data = Jpeg(progressive);
        ASSERT_GT(data.size(), 100u);
        // JPEG data closes with the marker FF D9. The cuts below rely on the encoder putting
        // nothing after it.
        ASSERT_EQ(data[data.size() - 2], 0xFF);
        ASSERT_EQ(data.back(), 0xD9);
        EXPECT_TRUE(JpegReachesItsEnd(data)) << progressive;
        // Why the data must be looked at: the decoder makes a picture of data cut short.
        const std::span<const std::uint8_t> cut(data.data(), data.size() - 16);
        EXPECT_FALSE(QImage::fromData(cut.data(), static_cast<int>(cut.size()), "JPG").isNull())
            << progressive;
        // The lengths run from 0 to one byte short of the whole, so the last copy lacks only the
        // D9 and must still fail.
        for (std::size_t length = 0; length < data.size(); ++length)
            EXPECT_FALSE(JpegReachesItsEnd(std::span(data.data(), length))) << progressive << " " << length;
        // The data now ends in a lone FF, so looking at the last two bytes is not enough: the end
        // marker has to be found by walking the segments.
        data.insert(data.end(), {0x00, 0x00, 0xFF});  // padding after the end marker
        EXPECT_TRUE(JpegReachesItsEnd(data)) << progressive;
    }
}

TEST(JpegEnd, DataThatIsNoJpegOrBreaksItsSegmentsIsNotWhole) {
    const struct {
        const char* what;
        // A segment's length field counts its own two bytes, so 1 is too small to be valid, and 16
        // runs past the 4 bytes left from the field on. Inside a scan, FF 00 stands for a data
        // byte FF and FF D0 is a restart marker; neither ends the scan. In the last case a length
        // of 4 covers the embedded FF D9, and the scan that starts after it has no end.
        std::vector<std::uint8_t> data;
        bool whole;
    } cases[] = {
        {"empty", {}, false},
        {"a PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, false},
        {"start and end only", {0xFF, 0xD8, 0xFF, 0xD9}, true},
        {"fill bytes before a marker", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD9}, true},
        {"a segment shorter than its length field", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9}, false},
        {"a segment running past the data", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xFF, 0xD9}, false},
        {"a scan with stuffed and restart bytes",
         {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD9},
         true},
        {"a scan that never ends", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0x00, 0x34}, false},
        // A thumbnail's end marker inside an earlier segment is not the picture's end.
        {"an end marker inside a segment",
         {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x04, 0xFF, 0xD9, 0xFF, 0xDA},
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(JpegReachesItsEnd(c.data), c.whole) << c.what;
}

// A label's picture is read once: the image and the verdict come from the same bytes.
TEST(LabelPicture, TheImageAndItsVerdictComeFromOneRead) {
    brisquel::test::TempRoot root;
    // Returns the full path because the expected messages below quote it.
    const auto write = [&root](const char* name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = (root.path() / name).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anyone reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const std::vector<std::uint8_t> jpeg = Jpeg(false);
    const std::string whole = write("whole.jpg", jpeg);
    // Loses the last 16 bytes, the end marker among them, but still decodes to a picture.
    const std::string cut = write("cut.jpg", {jpeg.begin(), jpeg.end() - 16});
    const std::string text = write("notes.gif", {'p', 'l', 'a', 'i', 'n'});
    const std::string missing = (root.path() / "missing.png").string();
    // The image and the verdict are separate expectations: the picture cut short has an image and
    // yet is not whole.
    const struct {
        std::string path;
        bool image;
        bool whole;
        std::string error;
    } cases[] = {
        {whole, true, true, ""},
        {cut, true, false, "Cannot read the picture " + cut + ": the file ends before the picture does"},
        {text, false, false, "Cannot read the picture " + text + ": it is not a picture of a known type"},
        {missing, false, false, "Cannot open " + missing + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        // An error can come together with a usable image, so a null image is not the only sign of
        // trouble here.
        const LabelPicture picture = ReadLabelPicture(c.path, {}, &error);
        EXPECT_EQ(!picture.image.isNull(), c.image) << c.path;
        EXPECT_EQ(picture.whole, c.whole) << c.path;
        EXPECT_EQ(error, c.error);
        // A label drawn from a picture cut short shows what there is.
        std::string loadError;
        EXPECT_EQ(!LoadLabelPicture(c.path, {}, &loadError).isNull(), c.image) << c.path;
        // LoadLabelPicture keeps quiet about a picture cut short, as long as there is something to
        // draw; it reports an error just when it returns no image.
        EXPECT_EQ(loadError, c.image ? "" : c.error);
    }
}

}  // namespace
}  // namespace brisquel::designer

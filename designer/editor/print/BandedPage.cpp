#include "designer/editor/print/BandedPage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QPainter>

#include "designer/document/DataField.h"
#include "designer/document/LargeImage.h"
#include "designer/document/ParallelWork.h"

namespace brisquel::designer {
namespace {

// Rows of one band at least. Every band of the label paints each of its objects again (clipped
// to its rows), so the label has one band per thread; the page's bands are pixel work only and
// small, which keeps each thread's rows small.
constexpr int kMinBandRows = 64;

// Opaque RGB32 pixels as 8-bit RGB. In place (out == in) too: each pixel is read before its
// bytes, or the next pixel's, are written over.
void ToRgb888(const uchar* in, int count, uchar* out) {
    for (int x = 0; x < count; ++x) {
        QRgb p;
        std::memcpy(&p, in + 4 * static_cast<std::size_t>(x), sizeof p);
        uchar* o = out + 3 * static_cast<std::size_t>(x);
        o[0] = static_cast<uchar>(qRed(p));
        o[1] = static_cast<uchar>(qGreen(p));
        o[2] = static_cast<uchar>(qBlue(p));
    }
}

// The label's opaque rows (RGB32, null for no label) at `origin` on a white page of `size`
// in 8-bit RGB. A page of the label's width is made in the label's own pixels, which the
// page then owns: the print holds one page bitmap, not the label's and the page's.
QImage PlaceOnWhitePage(QImage label, PixelSize size, DevicePoint origin) {
    const qsizetype stride = (3 * static_cast<qsizetype>(size.width) + 3) / 4 * 4;  // Qt's for RGB888
    const auto white = [&](uchar* row, int from, int to) {
        if (to > from)
            std::memset(row + 3 * static_cast<qsizetype>(from), 0xFF,
                        3 * static_cast<std::size_t>(to - from));
    };
    // The label's rows and columns on the page: label row r is page row r + origin.y.
    const int firstRow = std::max(0, -origin.y), firstColumn = std::max(0, -origin.x);
    const int toRow = std::max(0, origin.y), toColumn = std::max(0, origin.x);
    const int rows =
        label.isNull() ? 0
                       : std::clamp(std::min(label.height() - firstRow, size.height - toRow), 0, size.height);
    const int columns =
        label.isNull()
            ? 0
            : std::clamp(std::min(label.width() - firstColumn, size.width - toColumn), 0, size.width);

    if (!label.isNull() && label.width() == size.width && stride * size.height <= label.sizeInBytes()) {
        uchar* bits = label.bits();
        const qsizetype labelStride = label.bytesPerLine();
        // Every row made RGB where it starts in the page's row length; top down, a row's
        // bytes land at or before its own and past the rows above, read already.
        for (int r = 0; r < label.height(); ++r)
            ToRgb888(bits + r * labelStride, label.width(), bits + r * stride);
        // Then moved to its page row (memmove keeps an overlap whole) and along it.
        if (rows > 0)
            std::memmove(bits + toRow * stride, bits + firstRow * stride,
                         static_cast<std::size_t>(rows * stride));
        for (int y = 0; y < size.height; ++y) {
            uchar* row = bits + y * stride;
            if (y < toRow || y >= toRow + rows) {
                white(row, 0, size.width);
                continue;
            }
            if (toColumn != firstColumn)
                std::memmove(row + 3 * static_cast<qsizetype>(toColumn),
                             row + 3 * static_cast<qsizetype>(firstColumn),
                             3 * static_cast<std::size_t>(columns));
            white(row, 0, toColumn);
            white(row, toColumn + columns, size.width);
        }
        auto owner = std::make_unique<QImage>(std::move(label));
        QImage page(
            bits, size.width, size.height, stride, QImage::Format_RGB888,
            [](void* held) { const std::unique_ptr<QImage> image(static_cast<QImage*>(held)); }, owner.get());
        if (page.isNull()) return {};
        owner.release();  // the page's now
        return page;
    }

    QImage page = NewZeroedImage(size.width, size.height, QImage::Format_RGB888);
    if (page.isNull()) return {};
    uchar* bits = page.bits();
    for (int y = 0; y < size.height; ++y) {
        uchar* row = bits + y * page.bytesPerLine();
        white(row, 0, size.width);
        if (y >= toRow && y < toRow + rows)
            ToRgb888(label.constScanLine(y - origin.y) + 4 * static_cast<qsizetype>(firstColumn), columns,
                     row + 3 * static_cast<qsizetype>(toColumn));
    }
    return page;
}

}  // namespace

QImage RenderLabelPageInBands(CDrawDoc& doc, PixelSize size, DevicePoint origin, double dpiX, double dpiY,
                              unsigned threads) {
    if (threads == 0) threads = UsableCores();
    const CDrawDoc::PrintedColours colours = doc.PreparePrintedPage();
    const PixelSize labelSize = doc.GetPageSize(dpiX, dpiY);
    QImage label;
    if (labelSize.width > 0 && labelSize.height > 0) {
        label = NewZeroedImage(labelSize.width, labelSize.height, QImage::Format_ARGB32_Premultiplied);
        if (label.isNull()) return {};
    }
    const int bands = std::clamp(static_cast<int>(threads), 1, std::max(1, labelSize.height / kMinBandRows));

    // The label's bitmap: each band paints its rows through an image of its own over the one
    // buffer (an image has one paint engine), with the whole page's transforms.
    if (!label.isNull()) {
        uchar* bits = label.bits();
        const qsizetype stride = label.bytesPerLine();
        QImage prepared(bits, labelSize.width, labelSize.height, stride, QImage::Format_ARGB32_Premultiplied);
        doc.PreparePageRows(prepared, dpiX, dpiY, true, threads);
        RunParallel(bands, threads, [&](int band) {
            const int top = labelSize.height * band / bands;
            const int end = labelSize.height * (band + 1) / bands;
            QImage view(bits, labelSize.width, labelSize.height, stride, QImage::Format_ARGB32_Premultiplied);
            doc.PaintPageRows(view, dpiX, dpiY, true, top, end - top);
        });
    }

    // The layers went into the label's bitmap: they go before the page is made.
    doc.ReleasePaintLayers();
    // The label's rows unpremultiplied, colour-adjusted and laid on white, as the whole page
    // has them, written back over themselves as opaque RGB32.
    if (!label.isNull()) {
        uchar* bits = label.bits();
        const qsizetype stride = label.bytesPerLine();
        const int rowBands = std::max(1, labelSize.height / kMinBandRows);
        RunParallel(rowBands, threads, [&](int band) {
            const int top = labelSize.height * band / rowBands;
            const int end = labelSize.height * (band + 1) / rowBands;
            const QImage view(bits + top * stride, labelSize.width, end - top, stride,
                              QImage::Format_ARGB32_Premultiplied);
            QImage part = view.convertToFormat(QImage::Format_ARGB32);
            CDrawDoc::AdjustColours(part, colours.saturation, colours.gamma);
            QImage rows(labelSize.width, end - top, QImage::Format_RGB32);
            rows.fill(Qt::white);
            {
                QPainter painter(&rows);
                painter.drawImage(QRectF(0, 0, part.width(), part.height()), part);
            }
            for (int y = 0; y < rows.height(); ++y)
                std::memcpy(bits + (top + y) * stride, rows.constScanLine(y),
                            static_cast<std::size_t>(4 * labelSize.width));
        });
    }
    QImage out = PlaceOnWhitePage(std::move(label), size, origin);
    if (out.isNull()) return {};
    if (AdvanceDataFields(TheDataFieldList())) doc.SetModifiedFlag(true);
    return out;
}

}  // namespace brisquel::designer

#include "designer/editor/print/BandedPage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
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
    QImage out = NewZeroedImage(size.width, size.height, QImage::Format_RGB888);
    if (out.isNull()) return {};
    uchar* outBits = out.bits();  // taken once: scanLine() from several threads would race
    const qsizetype outStride = out.bytesPerLine();
    const int outBands = std::max(1, size.height / kMinBandRows);
    // The page's rows: the label's rows, unpremultiplied and colour-adjusted, laid on white at
    // the origin and made RGB, as the whole page is.
    RunParallel(outBands, threads, [&](int band) {
        const int top = size.height * band / outBands;
        const int end = size.height * (band + 1) / outBands;
        QImage rows(size.width, end - top, QImage::Format_RGB32);
        rows.fill(Qt::white);
        const int first = std::max(0, top - origin.y), last = std::min(label.height(), end - origin.y);
        if (!label.isNull() && first < last) {
            const QImage view(label.constBits() + first * label.bytesPerLine(), label.width(), last - first,
                              label.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
            QImage part = view.convertToFormat(QImage::Format_ARGB32);
            CDrawDoc::AdjustColours(part, colours.saturation, colours.gamma);
            QPainter painter(&rows);
            painter.translate(origin.x, origin.y - top);
            painter.drawImage(QRectF(0, first, part.width(), part.height()), part);
        }
        const QImage rgb = rows.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(outBits + (top + y) * outStride, rgb.constScanLine(y),
                        static_cast<std::size_t>(3 * size.width));
    });

    if (AdvanceDataFields(TheDataFieldList())) doc.SetModifiedFlag(true);
    return out;
}

}  // namespace brisquel::designer

#include "designer/document/BitmapBlur.h"

#include <algorithm>
#include <cmath>

#include "designer/document/LargeImage.h"

namespace brisquel::designer {

std::int64_t CBitmapBlur::RoundHalfUp(float x) {
    const float sum = x + 0.5f;
    return static_cast<std::int64_t>(std::floor(sum));
}

bool CBitmapBlur::MakeKernel(float sigma) {
    kernel_.clear();
    kernelSum_ = 0;
    if (!(sigma >= 0.0f)) sigma = 0.0f;  // a NaN or negative sigma blurs nothing
    const std::int64_t n = RoundHalfUp(sigma * 5.0f + 1.0f);
    if (n > static_cast<std::int64_t>(kMaxKernelSize)) return false;
    const std::int64_t size = std::max<std::int64_t>(n, 1) | 1;
    const std::int64_t half = size / 2;
    kernel_.assign(static_cast<std::size_t>(size), 0);
    if (half == 0) {
        // Sigma 0 (or nearly): one weight, no blur, and no 0/0 below.
        kernel_[0] = 1;
        kernelSum_ = 1;
        return true;
    }
    const float t = 2.0f * sigma * sigma;
    // e makes the outermost weight 1. For sigmas just above 0.1 it would pass 2^63 once
    // multiplied by a line of byte values; bounding it keeps the sums exact (the outer
    // weights then round to 0, which is what such a narrow kernel means anyway).
    const float e = std::min(std::exp(static_cast<float>(half * half) / t), 1.0e15f);
    kernel_[static_cast<std::size_t>(half)] = RoundHalfUp(e);
    for (std::int64_t j = 1; j <= half; ++j) {
        const std::int64_t w = RoundHalfUp(std::exp(-static_cast<float>(j * j) / t) * e);
        kernel_[static_cast<std::size_t>(half - j)] = w;
        kernel_[static_cast<std::size_t>(half + j)] = w;
    }
    for (const std::int64_t w : kernel_) kernelSum_ += w;
    return true;
}

QImage CBitmapBlur::Blur(const QImage& bitmap, float sigma, const QRect* rect, unsigned channelMask,
                         bool copyOthers) {
    if (!MakeKernel(sigma)) return {};
    const QImage rows = BlurPass(bitmap, rect, channelMask, true, copyOthers);
    if (rows.isNull()) return {};
    return BlurPass(rows, nullptr, channelMask, false, copyOthers);
}

QImage CBitmapBlur::BlurPass(const QImage& bitmap, const QRect* rect, unsigned channelMask, bool alongRows,
                             bool copyOthers) const {
    QRect region = bitmap.rect();
    if (rect != nullptr) region = region.intersected(*rect);
    if (bitmap.isNull() || region.isEmpty()) return {};
    // Only read: the bitmap itself when it is already the whole region in ARGB32.
    QImage source = bitmap.convertToFormat(QImage::Format_ARGB32);
    if (region != source.rect()) source = source.copy(region);
    if (source.isNull()) return {};
    if (kernel_.size() <= 1) return source;

    QImage result = NewZeroedImage(source.width(), source.height(), QImage::Format_ARGB32);
    if (result.isNull()) return {};
    Pass(source, result, channelMask, alongRows, copyOthers);
    return result;
}

QImage CBitmapBlur::Blur(QImage&& bitmap, float sigma) {
    if (bitmap.format() != QImage::Format_ARGB32 || !bitmap.isDetached())
        return Blur(static_cast<const QImage&>(bitmap), sigma);
    if (!MakeKernel(sigma)) return {};
    const QImage rows = BlurPass(bitmap, nullptr, kAllChannels, true, true);
    if (rows.isNull()) return {};
    if (kernel_.size() <= 1) return rows;
    // Every byte of every pixel is written: nothing of the picture before stays.
    Pass(rows, bitmap, kAllChannels, false, true);
    return std::move(bitmap);
}

void CBitmapBlur::Pass(const QImage& source, QImage& result, unsigned channelMask, bool alongRows,
                       bool copyOthers) const {
    const int width = source.width(), height = source.height();
    const int lineLength = alongRows ? width : height;
    const int lineCount = alongRows ? height : width;
    const qsizetype srcStride = source.bytesPerLine(), dstStride = result.bytesPerLine();
    const qsizetype srcStep = alongRows ? 4 : srcStride, dstStep = alongRows ? 4 : dstStride;
    const qsizetype srcNext = alongRows ? srcStride : 4, dstNext = alongRows ? dstStride : 4;
    const int kernelHalf = static_cast<int>(kernel_.size() / 2);
    const int h = std::min(kernelHalf, lineLength / 2);

    const uchar* src = source.constBits();
    uchar* dst = result.bits();
    for (int channel = 0; channel < 4; ++channel) {
        const bool blur = (channelMask & (1u << channel)) != 0;
        if (!blur && !copyOthers) continue;
        for (int line = 0; line < lineCount; ++line) {
            const uchar* in = src + line * srcNext + channel;
            uchar* out = dst + line * dstNext + channel;
            if (!blur) {
                for (int i = 0; i < lineLength; ++i) out[i * dstStep] = in[i * srcStep];
                continue;
            }
            for (int i = 0; i < lineLength; ++i) {
                // The window stays inside the line; its weights stay centred on i, so a full
                // window uses the whole kernel and is divided by the kernel sum.
                const int first = std::max(0, i - h), last = std::min(lineLength - 1, i + h);
                std::int64_t sum = 0, weights = 0;
                for (int k = first; k <= last; ++k) {
                    const std::int64_t w = kernel_[static_cast<std::size_t>(kernelHalf + k - i)];
                    sum += w * in[k * srcStep];
                    weights += w;
                }
                const std::int64_t value = weights != 0 ? sum / weights : sum;
                out[i * dstStep] = static_cast<uchar>(value & 0xFF);
            }
        }
    }
}

}  // namespace brisquel::designer

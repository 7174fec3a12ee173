#pragma once

#include <cstdint>
#include <vector>

#include <QImage>
#include <QRect>

namespace brisquel::designer {

// A separable Gaussian blur with integer weights over 32-bit ARGB pictures (not
// premultiplied): one pass along the rows, one along the columns. Channels are numbered in
// memory order (0 blue, 1 green, 2 red, 3 alpha) and selected by a mask of those bits.
class CBitmapBlur {
public:
    static constexpr std::uint32_t kMaxKernelSize = 251;
    static constexpr unsigned kAllChannels = 15;

    // The blurred picture (new, of the region's size); a null image when sigma needs a
    // kernel wider than kMaxKernelSize or the picture cannot be made. The source is unchanged.
    QImage Blur(const QImage& bitmap, float sigma, const QRect* rect = nullptr,
                unsigned channelMask = kAllChannels, bool copyOthers = true);

    // The same for all channels of a whole picture that is given up: a 32-bit ARGB one held by
    // nobody else takes the second pass back into its own pixels (one picture's memory less).
    QImage Blur(QImage&& bitmap, float sigma);

    // One pass with the current kernel, along rows or along columns.
    QImage BlurPass(const QImage& bitmap, const QRect* rect, unsigned channelMask, bool alongRows,
                    bool copyOthers) const;

    // Builds the kernel for sigma; false (and no kernel) when it would be too wide.
    bool MakeKernel(float sigma);

    static std::int64_t RoundHalfUp(float x);

    const std::vector<std::int64_t>& Kernel() const { return kernel_; }
    std::int64_t KernelSum() const { return kernelSum_; }

private:
    // One pass from `source` into `result` (of its size, 32-bit ARGB): the channels of the
    // mask blurred, the others copied when `copyOthers`, else left as they are.
    void Pass(const QImage& source, QImage& result, unsigned channelMask, bool alongRows,
              bool copyOthers) const;

    std::vector<std::int64_t> kernel_;
    std::int64_t kernelSum_ = 0;
};

}  // namespace brisquel::designer

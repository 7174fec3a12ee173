#include "designer/document/LargeImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace brisquel::designer {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller images come from the heap as usual.
constexpr std::size_t kMappedFrom = std::size_t{4} << 20;

struct Mapping {
    void* base;
    std::size_t length;
};

void Unmap(void* info) {
    const std::unique_ptr<Mapping> mapping(static_cast<Mapping*>(info));
    ::munmap(mapping->base, mapping->length);
}

}  // namespace

QImage NewZeroedImage(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0 || format == QImage::Format_Invalid) return {};
    // The row length Qt gives such an image: whole 32-bit words.
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const auto bytesPerLine =
        static_cast<qsizetype>((static_cast<std::int64_t>(width) * depth + 31) / 32 * 4);
    const auto bytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height);
    if (bytes < kMappedFrom ||
        bytes / static_cast<std::size_t>(height) != static_cast<std::size_t>(bytesPerLine)) {
        QImage image(width, height, format);
        if (!image.isNull()) std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
        return image;
    }
    // One huge page more than needed, so that the pixels can start on a huge-page boundary.
    const std::size_t length = bytes + kHugePage;
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return {};
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    auto* pixels = reinterpret_cast<uchar*>((address + kHugePage - 1) / kHugePage * kHugePage);
    ::madvise(pixels, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the image still works
    auto mapping = std::make_unique<Mapping>(Mapping{base, length});
    QImage image(pixels, width, height, bytesPerLine, format, &Unmap, mapping.get());
    if (image.isNull()) {
        ::munmap(base, length);
        return {};
    }
    mapping.release();  // the image's now
    return image;
}

QImage NewSparseImage(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0 || format == QImage::Format_Invalid) return {};
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return {};
    const auto page = static_cast<std::int64_t>(pageSize);
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const std::int64_t tight = (static_cast<std::int64_t>(width) * depth + 31) / 32 * 4;
    const auto bytesPerLine = static_cast<qsizetype>((tight + page - 1) / page * page);
    const auto bytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height);
    if (bytes / static_cast<std::size_t>(height) != static_cast<std::size_t>(bytesPerLine)) return {};
    // No huge pages: a band's rows are moved a few small pages at a time.
    void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return {};
    ::madvise(base, bytes, MADV_NOHUGEPAGE);
    auto mapping = std::make_unique<Mapping>(Mapping{base, bytes});
    QImage image(static_cast<uchar*>(base), width, height, bytesPerLine, format, &Unmap, mapping.get());
    if (image.isNull()) {
        ::munmap(base, bytes);
        return {};
    }
    mapping.release();  // the image's now
    return image;
}

void MoveRowsDown(QImage& image, int top, int rows) {
    if (image.isNull() || top < 0 || rows <= 0 || top + rows > image.height()) return;
    // constBits: bits() would detach a shared image into a copy.
    auto* const from = const_cast<uchar*>(image.constBits()) + top * image.bytesPerLine();
    const auto length = static_cast<std::size_t>(rows) * static_cast<std::size_t>(image.bytesPerLine());
    const int below = std::min(rows, image.height() - top - rows);
    if (below > 0) {
        // The moved pages land over the rows below; the rows they leave stay mapped, empty.
        const auto moved = static_cast<std::size_t>(below) * static_cast<std::size_t>(image.bytesPerLine());
        void* to = from + length;
        if (::mremap(from, moved, moved, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to) == to) {
            if (moved < length) ::madvise(from + moved, length - moved, MADV_DONTNEED);
            return;
        }
    }
    ::madvise(from, length, MADV_DONTNEED);
}

}  // namespace brisquel::designer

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
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const auto bytesPerLine =
        static_cast<qsizetype>((static_cast<std::int64_t>(width) * depth + 31) / 32 * 4);
    const auto bytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height);
    if (bytes / static_cast<std::size_t>(height) != static_cast<std::size_t>(bytesPerLine)) return {};
    // No huge pages: the rows go back to the system a few small pages at a time.
    void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return {};
    auto mapping = std::make_unique<Mapping>(Mapping{base, bytes});
    QImage image(static_cast<uchar*>(base), width, height, bytesPerLine, format, &Unmap, mapping.get());
    if (image.isNull()) {
        ::munmap(base, bytes);
        return {};
    }
    mapping.release();  // the image's now
    return image;
}

void ReleaseRowsAbove(QImage& image, int end) {
    if (image.isNull() || end <= 0) return;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    // constBits: bits() would detach a shared image into a copy.
    const auto start = reinterpret_cast<std::uintptr_t>(image.constBits());
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + static_cast<std::uintptr_t>(image.bytesPerLine()) *
                                             static_cast<std::uintptr_t>(std::min(end, image.height()))) /
                                page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace brisquel::designer

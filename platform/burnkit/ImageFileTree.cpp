#include "platform/burnkit/ImageFileTree.h"

#include <system_error>

namespace brisquel::burnkit {

ImageFileTree::~ImageFileTree() {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
}

std::uint64_t ImageFileTree::SizeBytes() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_, ec);
    return ec ? 0 : size;
}

}  // namespace brisquel::burnkit

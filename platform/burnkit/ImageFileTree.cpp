#include "platform/burnkit/ImageFileTree.h"

#include <system_error>

namespace brisquel::burnkit {

ImageFileTree::~ImageFileTree() {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    // The folder is ours alone: whatever the image tool left in it goes too.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::uint64_t ImageFileTree::SizeBytes() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_, ec);
    return ec ? 0 : size;
}

}  // namespace brisquel::burnkit

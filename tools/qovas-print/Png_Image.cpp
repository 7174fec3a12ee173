/*
 * Reads and writes PNG files through libpng's simplified API, with Rgb_Picture as the packed pixel
 * store on both sides.
 */
#include "tools/qovas-print/Png_Image.h"

#include <png.h>

#include <cstring>

namespace {
// Pictures above this many pixels are refused: a disc label at 600 dpi is about 9 million.
constexpr uint64_t kMaxPixels = 64ull << 20;
}  // namespace

bool Read_Png(const std::string& path, Rgb_Picture& picture, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error) *error = path + ": " + image.message;
        return false;
    }
    // Multiplied in 64 bits, as 65536 x 65536 would wrap to 0 in 32. A picture of 8192 x 8192 is
    // exactly at the limit and passes.
    if (uint64_t{image.width} * image.height > kMaxPixels || image.width == 0 || image.height == 0) {
        png_image_free(&image);
        if (error) *error = path + ": picture size not supported";
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = image.width;
    picture.height = image.height;
    // Sized only after the format is set, since PNG_IMAGE_SIZE depends on it. From here on a
    // failed read leaves the caller's picture altered.
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, picture.rgb.data(), 0, nullptr)) {
        // The message is copied out before the image is freed.
        if (error) *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool Write_Png(const std::string& path, const Rgb_Picture& picture, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
        if (error) *error = path + ": " + image.message;
        return false;
    }
    return true;
}

/*
 * Compresses RGBA rows into a JPEG file with libjpeg. The constructor opens the file, configures
 * and starts the compressor, and calls Opened only when all of that worked; PutRow then hands over
 * one row at a time, and End completes and closes the file. They share one compressor state and
 * jump buffer, and the setup, row and finish steps go through Guarded, which turns a library error
 * into false.
 */
#include "designer/document/JpegRowWriter.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>

// The library's header needs the standard types declared first.
#include <jpeglib.h>

namespace brisquel::designer {

// The library reports errors through error_exit, which must not return: it jumps back to the
// last Guarded call, with nothing on the way that has a destructor to skip.
struct JpegRowWriter::Jpeg {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    // Set once jpeg_create_compress has run, so the destructor releases only what the library has
    // set up.
    bool created = false;
    ~Jpeg() {
        if (created) jpeg_destroy_compress(&info);
    }
};

namespace {

template <class Call>
bool Guarded(std::jmp_buf& jump, Call call) {
    // setjmp gives 0 when it arms the buffer and 1 after a longjmp. The buffer holds only while
    // this frame is live, so each call arms it anew.
    if (setjmp(jump) != 0) return false;
    call();
    return true;
}

// The density the encoder states: dots per inch or per centimetre, whichever the resolution
// is nearer a whole number of.
void SetDensity(jpeg_compress_struct& info, int dotsPerMeter) {
    const double perInch = dotsPerMeter * 2.54 / 100.0;
    const double perCm = dotsPerMeter / 100.0;
    // 11811 dots per metre is 299.9994 per inch and 118.11 per centimetre: 0.0012 against 0.559
    // picks 300 per inch. A tie, as for 10000 (254 and 100), goes to centimetres.
    const double offInch = 2 * std::abs(perInch - std::round(perInch));
    const double offCm = 2 * std::abs(perCm - std::round(perCm)) * 2.54;
    if (offInch < offCm) {
        info.density_unit = 1;
        info.X_density = info.Y_density = static_cast<UINT16>(std::lround(perInch));
    } else {
        info.density_unit = 2;
        info.X_density = info.Y_density = static_cast<UINT16>((dotsPerMeter + 50) / 100);
    }
}

}  // namespace

JpegRowWriter::JpegRowWriter(const std::string& fileName, int width, int height, int dotsPerMeter,
                             int quality)
    : PageRowWriter(width, height), file_(nullptr, &std::fclose) {
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return;
    file_.reset(std::fopen(fileName.c_str(), "wb"));
    if (file_ == nullptr) return;
    row_.resize(3 * static_cast<std::size_t>(width));
    jpeg_ = std::make_unique<Jpeg>();
    Jpeg& j = *jpeg_;
    j.info.err = jpeg_std_error(&j.errors);
    j.errors.error_exit = [](j_common_ptr common) {
        std::longjmp(static_cast<Jpeg*>(common->client_data)->jump, 1);
    };
    j.info.client_data = &j;
    jpeg_create_compress(&j.info);
    j.created = true;
    std::FILE* file = file_.get();
    const bool started = Guarded(j.jump, [&] {
        // jpeg_set_defaults needs the input colour space and resets density and quality, so these
        // two come after it.
        jpeg_stdio_dest(&j.info, file);
        j.info.image_width = static_cast<JDIMENSION>(width);
        j.info.image_height = static_cast<JDIMENSION>(height);
        j.info.input_components = 3;
        j.info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&j.info);
        SetDensity(j.info, dotsPerMeter);
        jpeg_set_quality(&j.info, std::clamp(quality, 0, 100), TRUE);
        jpeg_start_compress(&j.info, TRUE);
    });
    if (started) Opened();
}

JpegRowWriter::~JpegRowWriter() = default;

bool JpegRowWriter::PutRow(const std::uint8_t* rgba, int) {
    for (std::size_t x = 0; x < row_.size(); x += 3, rgba += 4) {
        row_[x] = rgba[0];
        row_[x + 1] = rgba[1];
        row_[x + 2] = rgba[2];
    }
    JSAMPROW rows[1] = {row_.data()};
    jpeg_compress_struct* info = &jpeg_->info;
    return Guarded(jpeg_->jump, [&] { jpeg_write_scanlines(info, rows, 1); });
}

bool JpegRowWriter::End() {
    jpeg_compress_struct* info = &jpeg_->info;
    bool ok = Guarded(jpeg_->jump, [&] { jpeg_finish_compress(info); });
    // Buffered bytes may fail to reach the disk only here, so the close counts too; release keeps
    // file_ from closing twice.
    if (std::fclose(file_.release()) != 0) ok = false;
    return ok;
}

}  // namespace brisquel::designer

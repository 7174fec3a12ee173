/*
 * Writes the print engine's pages as a CUPS raster stream to a file. StartDocument opens the file
 * and a writer on it, EndDocument closes them and keeps the file, and AbortDocument closes them
 * and deletes it. Pages are written at the constructor's resolution, whatever device is passed in.
 */
#include "designer/editor/print/FilePrintBackend.h"

#include <cerrno>
#include <cstring>

#include "designer/editor/print/RasterPageWriter.h"

namespace brisquel::designer {
namespace {

// A short write counts as a failure of the whole block, so the raster writer never sees a partial
// count.
ssize_t WriteFile(void* file, unsigned char* bytes, std::size_t length) {
    return std::fwrite(bytes, 1, length, static_cast<std::FILE*>(file)) == length
               ? static_cast<ssize_t>(length)
               : -1;
}

}  // namespace

FilePrintBackend::FilePrintBackend(std::filesystem::path path, double dpiX, double dpiY)
    : path_(std::move(path)), dpiX_(dpiX), dpiY_(dpiY) {}

FilePrintBackend::~FilePrintBackend() {
    AbortDocument();
}

std::optional<PrintDevice> FilePrintBackend::OpenPrinter(const std::string& printer, std::string*) {
    return PrintDevice{printer.empty() ? "file" : printer, dpiX_, dpiY_};
}

int FilePrintBackend::StartDocument(const PrintDevice&, const PrintDocument&, std::string* error) {
    AbortDocument();
    file_ = std::fopen(path_.c_str(), "wbe");
    if (file_ == nullptr) {
        if (error != nullptr) *error = std::strerror(errno);
        return 0;
    }
    writer_ = std::make_unique<RasterPageWriter>(WriteFile, file_, PlainRasterHeader());
    return 1;
}

bool FilePrintBackend::WritePage(const QImage& page, std::string* error) {
    if (!writer_) {
        if (error != nullptr) *error = "no document started";
        return false;
    }
    return writer_->WritePage(page, dpiX_, dpiY_, error);
}

bool FilePrintBackend::EndDocument(std::string* error) {
    if (file_ == nullptr) {
        if (error != nullptr) *error = "no document started";
        return false;
    }
    // The writer goes first, since it may still write to the file. fclose then flushes the buffer,
    // so a full disk can show up only here.
    writer_.reset();
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok && error != nullptr) *error = std::strerror(errno);
    return ok;
}

void FilePrintBackend::AbortDocument() {
    writer_.reset();
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
        // The error code form does not throw, which matters because the destructor comes through
        // here.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

}  // namespace brisquel::designer

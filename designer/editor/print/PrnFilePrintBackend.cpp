#include "designer/editor/print/PrnFilePrintBackend.h"

#include <cerrno>
#include <cstring>

#include "common/Paths.h"
#include "designer/editor/print/FixPrintFile.h"
#include "tools/qovas-print/Export_Driver.h"

namespace brisquel::designer {

namespace {
constexpr double kDpi = 600;  // the input resolution of the Presentation quality
}

PrnFilePrintBackend::PrnFilePrintBackend(std::filesystem::path path) : path_(std::move(path)) {}

PrnFilePrintBackend::~PrnFilePrintBackend() {
    AbortDocument();
}

std::optional<PrintDevice> PrnFilePrintBackend::OpenPrinter(const std::string& printer, std::string*) {
    return PrintDevice{printer, kDpi, kDpi};
}

int PrnFilePrintBackend::StartDocument(const PrintDevice& device, const PrintDocument&, std::string* error) {
    AbortDocument();
    printer_ = device.name;
    file_ = std::fopen(path_.c_str(), "wbe");
    if (file_ == nullptr) {
        if (error != nullptr) *error = "Error Writing: " + path_.string() + ": " + std::strerror(errno);
        return 0;
    }
    return 1;
}

bool PrnFilePrintBackend::WritePage(const QImage& page, std::string* error) {
    if (file_ == nullptr) {
        if (error != nullptr) *error = "no document started";
        return false;
    }
    const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
    Rgb_Picture picture;
    picture.width = static_cast<uint32_t>(rgb.width());
    picture.height = static_cast<uint32_t>(rgb.height());
    picture.rgb.resize(std::size_t{picture.width} * 3 * picture.height);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(&picture.rgb[std::size_t(y) * picture.width * 3], rgb.constScanLine(y),
                    picture.width * 3);
    Print_Settings settings;
    settings.quality = 3;
    settings.inkset = 2;
    settings.media = 1;
    settings.tables = (paths::InstalledDataFolder() / "clr1.ctb").string();
    return Print_Picture(picture, settings, file_, nullptr, error);
}

bool PrnFilePrintBackend::EndDocument(std::string* error) {
    if (file_ == nullptr) {
        if (error != nullptr) *error = "no document started";
        return false;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
        if (error != nullptr) *error = "Error Writing: " + path_.string();
        return false;
    }
    return FixPrintFile(path_, printer_, error);
}

void PrnFilePrintBackend::AbortDocument() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace brisquel::designer

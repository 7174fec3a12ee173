/*
 * Translates the driver's record into the values the job works with and guards the order of calls.
 * Start_Doc creates the job and hands it the firmware block; Start_Page derives the page values
 * afresh and opens the page; Output_Strip then passes rows on in ascending order, filling gaps
 * with blank rows. pageOpen_, nextRow_ and rowLimit_ carry the state between these calls, and a
 * strip is refused unless the last Start_Page succeeded. End_Doc destroys the job, after which
 * strips are refused.
 */
#include "driver/formatter/Formatter_Document.h"

#include <new>
#include <string>

#include "driver/formatter/FirmwareBlock.h"

namespace brisquel::formatter {

namespace {
// Largest input row accepted: internal rows and feeds stay within signed 32-bit arithmetic.
constexpr uint32_t kMaxRow = 0x0FFFFFFF;

// Class 2 lets the job print black through the colour head, class 3 drops the row limit in
// DerivePage, and unlisted sizes fall into class 0.
unsigned SizeClass(unsigned size) {
    if (size == 7 || size == 8 || size == 35) return 1;
    if ((size >= 9 && size <= 17) || (size >= 23 && size <= 28) || (size >= 32 && size <= 34) ||
        (size >= 39 && size <= 46) || size == 253)
        return 2;
    if (size == 20 || size == 21 || size == 254) return 3;
    return 0;
}

unsigned RasterType(const DVDATAREC& r) {
    const unsigned q = r.bQuality, bits = r.bBitsPerPixel;
    const bool hiq = q == 4 || q == 5 || q == 6;
    switch (r.bColorPlanes) {
        case 1:
            return 10;
        case 3:
            if (q == 0 || (q == 2 && bits == 1) || hiq) return 11;
            if (q == 2 && bits == 2) return 13;
            break;
        case 4:
            if (q == 0 || (q == 2 && bits == 1) || hiq) return 12;
            if (q == 2 && bits == 2) return 14;
            break;
        case 6:
            if (q == 2 && bits == 2) return 20;
            if (q == 0) return 15;
            break;
        default:
            break;
    }
    // Reached by combinations the switch does not list: six planes at quality 4 give 15, three
    // planes at quality 3 give 10.
    return hiq ? 15 : 10;
}
}  // namespace

Derived_Page DerivePage(const DVDATAREC& r) {
    Derived_Page d;
    const unsigned q = r.bQuality;
    if (q <= 1) {
        d.modeCode = 0, d.widthMultiplier = 1;
    } else if (q == 3 || q == 4) {
        d.modeCode = (r.bPrinterModel == 1 && r.bColorPlanes == 6 && r.bMediaType == 2) ? 10 : 2;
        d.widthMultiplier = 4;
    } else if (q == 5) {
        d.modeCode = 4, d.widthMultiplier = 8;
    } else if (q == 6) {
        d.modeCode = 9, d.widthMultiplier = 16;
    } else {
        d.modeCode = 1, d.widthMultiplier = 2;
    }
    // Width 2400 at quality 2 doubles to 4800 pixels, or 600 bytes.
    d.lineWidth = uint32_t{r.wSwathWidth} * d.widthMultiplier;
    d.lineBytes = (d.lineWidth + 7) / 8;
    d.rasterType = RasterType(r);
    d.mediaClass = (r.bMediaType >= 1 && r.bMediaType <= 5) ? r.bMediaType : 0;
    d.sizeClass = SizeClass(r.bMediaSize);
    d.documentClass = r.bDocumentType == 2 ? 2 : 0;
    // Zero means no limit, so the extra rows are not added to it. 64 bits hold the sum and product
    // until the clamp: 3000 rows with 50 + 50 extra in mode 1 give 6200.
    uint64_t limit = d.sizeClass == 3 ? 0 : r.dwBottomRasterLineNumber;
    if (limit != 0 && r.bScaledImage) limit += uint64_t{r.wExtraTop} + r.wExtraBottom;
    limit *= d.modeCode == 0 ? 1 : d.modeCode == 1 ? 2 : 4;
    d.rowLimit = limit > kMaxRow ? kMaxRow : static_cast<uint32_t>(limit);
    return d;
}

bool Formatter_Document::Start_Doc(DVDATAREC& r) {
    std::unique_ptr<Inkjet_Formatter_Job> job(new (std::nothrow) Inkjet_Formatter_Job());
    if (!job) {
        failed_ = true;
        return false;
    }
    // The job is kept even if the firmware block cannot be loaded; the call then fails and End_Doc
    // frees it.
    job_ = std::move(job);
    auto block = LoadFirmwareBlock(CurrentFirmwareBlockPath());
    if (!block) return false;
    const unsigned model = r.bPrinterModel == 3 ? 1 : r.bPrinterModel;
    return job_->Start_Doc(r.pOutputWriter, r.pfnOutput, r.bVerticalAdj, r.bHorizontalAdj, r.bMonoBidiAlign,
                           r.bColorBidiAlign, model, *block);
}

bool Formatter_Document::Start_Page(DVDATAREC& r) {
    pageOpen_ = false;
    const Derived_Page d = DerivePage(r);
    widthMultiplier_ = static_cast<uint8_t>(d.widthMultiplier);
    modeCode_ = d.modeCode;
    rasterType_ = d.rasterType;
    mediaClass_ = d.mediaClass;
    rowLimit_ = d.rowLimit;
    r.wRasterType = static_cast<uint16_t>(d.rasterType);
    // Lines must be a whole, even number of bytes that fits 16 bits: a width of 1208 at multiplier
    // 1 makes 151 bytes and is refused.
    if (d.lineBytes == 0 || d.lineBytes % 2 != 0 || d.lineBytes * 8 != d.lineWidth || d.lineBytes > 0xFFFF)
        return false;
    lineBytes_ = static_cast<uint16_t>(d.lineBytes);
    nextRow_ = 0;
    if (!job_) {
        failed_ = true;
        return false;
    }
    if (job_->Failed()) return false;
    Page_Values v;
    v.context = r.pOutputWriter;
    v.callback = r.pfnOutput;
    v.topMargin = r.wTopMargin;
    v.leftMargin = r.wLeftMargin;
    v.mediaClass = d.mediaClass;
    v.sizeClass = d.sizeClass;
    v.documentClass = d.documentClass;
    v.modeCode = d.modeCode;
    v.rasterType = d.rasterType;
    v.compress = r.bCompress != 0;
    v.rowLimit = d.rowLimit;
    v.lineBytes = d.lineBytes;
    v.blackOnEnvelopes = r.bBlackOnEnvelopes != 0;
    v.scaled = r.bScaledImage != 0;
    v.extraTop = r.wExtraTop;
    v.extraBottom = r.wExtraBottom;
    v.extraLeft = r.wExtraLeft;
    pageOpen_ = job_->Page_Set_Up(v);
    return pageOpen_;
}

bool Formatter_Document::Output_Strip(DVDATAREC& r, const uint8_t* line, uint32_t y, uint32_t xStart,
                                      uint32_t xEnd) {
    if (failed_ || !job_ || !pageOpen_ || job_->Failed()) return false;
    if (y < nextRow_ || y > kMaxRow) return false;
    if (rowLimit_ != 0 && y > rowLimit_) return false;
    // Bytes from one plane to the next in the caller's line; the width is rounded up to bytes
    // before it is multiplied.
    const unsigned lineSize = (r.wSwathWidth + 7u) / 8u * widthMultiplier_;
    // With nextRow_ 10 and y 14, rows 10 to 13 go in as blank.
    if (y > nextRow_) job_->Blank_Rows(y - nextRow_);
    // Clamping xEnd before xStart turns a range outside the line into an empty one, never a
    // reversed one.
    if (xEnd > lineSize) xEnd = lineSize;
    if (xStart > xEnd) xStart = xEnd;
    job_->Strip_Intake(y, line, xStart, xEnd, lineSize);
    nextRow_ = y + 1;
    return !job_->Failed();
}

void Formatter_Document::End_Page(DVDATAREC& r) {
    if (!job_) {
        failed_ = true;
        return;
    }
    job_->End_Page(r.pOutputWriter);
    pageOpen_ = false;
}

void Formatter_Document::Ink_Usage(uint32_t usage[6]) const {
    if (job_) {
        job_->Ink_Usage(usage);
    } else {
        for (int i = 0; i < 6; ++i) usage[i] = 0;
    }
}

void Formatter_Document::End_Doc(DVDATAREC& r) {
    if (job_) job_->End_Doc(r.pOutputWriter, r.bAbortJob == 1);
    job_.reset();
}

void Formatter_Document::Product_Returns(DVDATAREC& r) {
    if (job_) job_->Product_Returns(r.pOutputWriter);
}

}  // namespace brisquel::formatter

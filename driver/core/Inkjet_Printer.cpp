/*
 * Turns the settings of a job and its pages into the fields of one formatter record and calls the
 * formatter with it. The setters only store values, which reach the record at the next Start_Doc
 * or Start_Page or, for the abort flag, at End_Doc. A document runs through Start_Doc, then
 * Start_Page, Output_Strip and End_Page for a page, then End_Doc; the formatter's bytes come back
 * through Write_Output to the job's writer. These steps share the cartridge's ink set: a page
 * start may change it, and End_Page sorts the dot counts by it.
 */
#include "driver/core/Inkjet_Printer.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace brisquel::core {

namespace {
// The formatter numbers the types the other way round: PHOTO 0 becomes 2, GRAPHIC stays 1 and
// BUSINESS 2 becomes 0.
uint8_t Document_Code(Document_Type type) {
    switch (type) {
        case PHOTO:
            return 2;
        case GRAPHIC:
            return 1;
        default:
            return 0;
    }
}

// The raster type follows from the plane count alone; an ink set without planes gives 0.
uint16_t Raster_Type_For(uint32_t planes) {
    switch (planes) {
        case 1:
            return 10;
        case 3:
            return 11;
        case 4:
            return 12;
        case 6:
            return 15;
        default:
            return 0;
    }
}
}  // namespace

// Keeps a view of the colour tables, not a copy, so their owner must outlive the printer. Media
// and cartridge get plain pointers to the core monitor, which the printer owns.
Inkjet_Printer::Inkjet_Printer(std::span<const uint8_t> colorTables, const Trace_Config& trace)
    : colorTables_(colorTables) {
    coreMonitor_ = std::make_unique<Core_Trace_Monitor>();
    coreMonitor_->Init(trace.core, trace.folder);
    media_.Set_Monitor(coreMonitor_.get());
    cartridge_.Set_Monitor(coreMonitor_.get());
    hbpMonitor_ = std::make_unique<Hbp_Trace_Monitor>();
    hbpMonitor_->Init(trace.formatter, trace.folder);
    try {
        // The record starts zero-filled, so fields that a later step leaves alone, such as
        // bPrinterModel for model 0, read as 0.
        record_ = std::make_unique<DVDATAREC>();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Inkjet_Printer init failed.");
    }
    *record_ = DVDATAREC{};
}

void Inkjet_Printer::Set_Alignment_Adjustment_Values(uint8_t h, uint8_t v, uint8_t colorBidi,
                                                     uint8_t monoBidi, uint8_t lqColorBidi,
                                                     uint8_t lqMonoBidi, uint8_t blackSkew) {
    // The order in this array is what Set_Alignment_Fields relies on when it picks values by
    // index.
    alignment_ = {h, v, colorBidi, monoBidi, lqColorBidi, lqMonoBidi, blackSkew};
    Trace_Monitor& m = *coreMonitor_;
    if (!m.On()) return;
    m.Begin_Section("Inkjet_Printer::Set_Alignment_Adjustment_Values");
    m.Write_Byte("Horizontal", h);
    m.Write_Byte("Vertical", v);
    m.Write_Byte("Color_Bidi", colorBidi);
    m.Write_Byte("Mono_Bidi", monoBidi);
    m.Write_Byte("LQColor_Bidi", lqColorBidi);
    m.Write_Byte("LQMono_Bidi", lqMonoBidi);
    m.End_Section();
}

void Inkjet_Printer::Set_Job_Aborted_Flag(uint32_t value) {
    // Only 1 means aborted; a value of 2 is stored as 0, while the trace shows the 2 as it was
    // passed.
    jobAborted_ = value == 1 ? 1 : 0;
    Trace_Monitor& m = *coreMonitor_;
    if (!m.On()) return;
    m.Begin_Section("Inkjet_Printer::Set_Job_Aborted_Flag");
    m.Write_Dword("new_value", value);
    m.End_Section();
}

Resolutions Inkjet_Printer::Page_Resolutions(uint32_t quality) const {
    // Glossy paper has its own resolutions only when printing in colour. The ink set and media
    // type must therefore be set before the resolution is asked for.
    const bool glossy = media_.Type() == Glossy_paper && cartridge_.Get_Inkset() != Black;
    return Resolutions_For(quality, glossy);
}

// Runs at the start of the document and of each page, so values set between two pages take effect
// on the next one.
void Inkjet_Printer::Set_Alignment_Fields() {
    DVDATAREC& r = *record_;
    r.bHorizontalAdj = alignment_[0];
    r.bVerticalAdj = alignment_[1];
    r.bColorBidiDraftAlign = alignment_[2];
    r.bMonoBidiDraftAlign = alignment_[3];
    r.bColorBidiAlign = alignment_[4];
    r.bMonoBidiAlign = alignment_[5];
    r.bBlackSkewAdjust = alignment_[6];
}

uint32_t Inkjet_Printer::Start_Doc(const Output_Writer* writer, Print_Quality quality,
                                   Document_Type documentType) {
    // Rejects a quality before anything is changed. Even_Better (4) is inside the list but
    // switched off there, and 5 or more would read past its end; both give 2.
    if (quality >= qualityList_.size() || qualityList_[quality] != 1) return 2;
    quality_ = quality;
    documentType_ = documentType;
    DVDATAREC& r = *record_;
    r.pfnOutput = &Inkjet_Printer::Write_Output;
    // The record's field is an untyped, non-const pointer, hence the cast; Write_Output turns it
    // back into a const writer. Only the pointer is kept, so the writer must live until the
    // document ends.
    r.pOutputWriter = const_cast<Output_Writer*>(writer);
    // The formatter hangs its per-document object here, so a pointer from an earlier document must
    // not remain.
    r.pFormatter = nullptr;
    r.bCompress = 1;
    Set_Alignment_Fields();
    r.bEdgeDetect = edgeDetect_ ? 1 : 0;
    const Inkset inkset = cartridge_.Get_Inkset();
    r.bColorPlanes = static_cast<uint8_t>(Inkset_Planes(inkset));
    r.wRasterType = Raster_Type_For(r.bColorPlanes);
    // The formatter counts models from 0, so model 1 becomes 0 and model 4 becomes 3. Other
    // numbers leave the field as it is.
    if (model_ >= 1 && model_ <= 4) r.bPrinterModel = static_cast<uint8_t>(model_ - 1);
    r.wSwathWidth = 2400;
    // Neutral page values for the document start; Start_Page replaces media type, size, source and
    // margins with the real ones.
    r.bQuality = 0;
    r.bMediaType = 1;
    r.bMediaSize = 0;
    r.bMediaSource = 0;
    r.wTopMargin = 0;
    r.wLeftMargin = 0;
    r.wExtraTop = r.wExtraBottom = r.wExtraLeft = r.wExtraRight = 0;
    if (inkset == Black) r.bBlackOnEnvelopes = 1;
    switch (quality) {
        case Draft:
            r.bQuality = 0;
            r.bBitsPerPixel = 1;
            break;
        case Normal:
            r.bQuality = 2;
            r.bBitsPerPixel = 2;
            break;
        case Presentation:
            r.bQuality = 4;
            break;
        case Best:
            r.bQuality = 5;
            break;
        default:
            break;
    }
    r.bDocumentType = Document_Code(documentType);
    const uint16_t rv = FCStartDoc(&r);
    if (hbpMonitor_->On()) {
        hbpMonitor_->Begin_Section("FCStartDoc");
        hbpMonitor_->Dump_Record(r);
        hbpMonitor_->Write_Word("rv", rv);
        hbpMonitor_->End_Section();
    }
    // The formatter reports success as non-zero, the core as zero, so the result is turned round
    // here.
    return rv != 0 ? 0 : 1;
}

// Fills in the page part of the record and may narrow the ink set to CMY. The unnamed fifth
// argument is ignored: the width comes from the limits.
uint32_t Inkjet_Printer::Start_Page(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t,
                                    Document_Type documentType) {
    DVDATAREC& r = *record_;
    documentType_ = documentType;
    r.bDocumentType = Document_Code(documentType);
    Inkset inkset = cartridge_.Get_Inkset();
    if ((inkset == CMYK || inkset == CMYKcm) && Is_Colour_Only_Size(media_.Size())) {
        // Changed in the cartridge and not just locally, because End_Page reads the ink set there
        // to tell which count belongs to which ink.
        cartridge_.Set_Inkset(CMY);
        inkset = CMY;
    }
    // Sets the usual swath again, since an earlier scaled page may have left its own width here.
    r.wSwathWidth = 2400;
    r.bScaledImage = scaledPage_;
    if (scaledPage_ == 1) {
        // A scaled page prints four-ink jobs with three planes; black and six-ink sets keep
        // theirs.
        if (inkset == CMYK) {
            cartridge_.Set_Inkset(CMY);
            inkset = CMY;
        }
        const Resolutions res = Page_Resolutions(quality_);
        // Device pixels per 300-dpi unit, for example 2 at 600 dpi. Below 300 dpi this would be 0,
        // and the divisions further down need it non-zero.
        const uint32_t mx = res.inputHorizontal / 300, my = res.inputVertical / 300;
        if (mx == 0 || my == 0) return 1;
        Scaled_Geometry g;
        g.width = mx * static_cast<uint32_t>(right - left);
        g.height = my * static_cast<uint32_t>(bottom - top);
        // 2 mm at the input resolution.
        g.extraLeft = g.extraRight = static_cast<uint32_t>(std::trunc(res.inputHorizontal * 0.07874));
        g.extraTop = g.extraBottom = static_cast<uint32_t>(std::trunc(res.inputVertical * 0.07874));
        // Page width plus both margins in 300-dpi units, rounded up to a multiple of 8, or of 16
        // when mx is 1. At 600 dpi with limits 2400 apart: width 4800, extras 47 each, u = 4894 /
        // 2 = 2447, rounded to 2448, so paddedWidth is 4896.
        uint32_t u = (g.extraLeft + g.extraRight + g.width) / mx;
        const uint32_t multiple = mx == 1 ? 16 : 8;
        u = (u + multiple - 1) / multiple * multiple;
        g.paddedWidth = u * mx;
        r.wSwathWidth = static_cast<uint16_t>(u);
        r.wExtraTop = static_cast<uint16_t>((g.extraTop + mx - 1) / mx);
        r.wExtraBottom = static_cast<uint16_t>(g.extraBottom / mx);
        // Rounded down to whole 300-dpi units: 47 pixels at 600 dpi give 23.
        r.wExtraLeft = static_cast<uint16_t>(g.extraLeft / mx);
        r.wExtraRight = static_cast<uint16_t>(g.extraRight / mx);
        // Only a scaled page renews this, so Scaled() describes the current page only while
        // Scaled_Page() is 1.
        scaled_ = g;
    }
    Set_Alignment_Fields();
    r.bColorPlanes = static_cast<uint8_t>(Inkset_Planes(inkset));
    r.bMediaType = static_cast<uint8_t>(media_.Type());
    const bool glossy = media_.Type() == Glossy_paper && inkset != Black;
    // Colour on glossy paper moves one step up: Draft gets the pair of plain Normal (2, 2 bits),
    // Normal that of Presentation (4, 1 bit) and Presentation that of Best (5, 1 bit). Glossy Best
    // has quality 6 to itself.
    switch (quality_) {
        case Draft:
            r.bQuality = glossy ? 2 : 0;
            r.bBitsPerPixel = glossy ? 2 : 1;
            break;
        case Normal:
            r.bQuality = glossy ? 4 : 2;
            r.bBitsPerPixel = glossy ? 1 : 2;
            break;
        case Presentation:
            r.bQuality = glossy ? 5 : 4;
            r.bBitsPerPixel = 1;
            break;
        case Best:
            r.bQuality = glossy ? 6 : 5;
            r.bBitsPerPixel = 1;
            break;
        default:
            break;
    }
    r.bMediaSize = Formatter_Size_Code(media_.Size());
    // The formatter's source numbers differ from the enum: tray2 is 2 in the core but 3 here, and
    // tray1 is the fallback.
    switch (media_.Source()) {
        case Manual_Feed:
            r.bMediaSource = 0;
            break;
        case tray2:
            r.bMediaSource = 3;
            break;
        default:
            r.bMediaSource = 1;
            break;
    }
    r.wTopMargin = top;
    r.dwBottomRasterLineNumber = bottom;
    // This is the right limit counted from the page's origin, not the distance between the limits:
    // left 75 and right 2475 store 2475.
    r.dwPaperWidth = right;
    r.bContinuousFeed = continuousFeed_;
    r.wLeftMargin = left;
    const uint16_t rv = FCStartPage(&r);
    if (hbpMonitor_->On()) {
        hbpMonitor_->Begin_Section("FCStartPage");
        hbpMonitor_->Dump_Record(r);
        hbpMonitor_->Write_Word("rv", rv);
        hbpMonitor_->End_Section();
    }
    return rv != 0 ? 0 : 1;
}

void Inkjet_Printer::Output_Strip(const uint8_t* line, uint32_t row, uint32_t xStart, uint32_t xEnd,
                                  size_t lineBytes) {
    DVDATAREC& r = *record_;
    FCOutputStrip(&r, line, row, xStart, xEnd);
    Hbp_Trace_Monitor& m = *hbpMonitor_;
    if (!m.On()) return;
    m.Begin_Section("FCOutputStrip");
    m.Dump_Record(r);
    m.Write_Dword("Y_Start", row);
    m.Write_Dword("X_Start", xStart);
    m.Write_Dword("X_End", xEnd);
    // The line's bytes are written only when the image switch is on as well. lineBytes serves this
    // trace alone and must not exceed the buffer behind line.
    if (m.Image_Data()) m.Write_Data("this_Raster_Line", std::span<const uint8_t>(line, lineBytes));
    m.End_Section();
}

void Inkjet_Printer::End_Page() {
    DVDATAREC& r = *record_;
    FCEndPage(&r);
    if (hbpMonitor_->On()) {
        hbpMonitor_->Begin_Section("FCEndPage");
        hbpMonitor_->Dump_Record(r);
        hbpMonitor_->End_Section();
    }
    // Zeroed first, so counters the formatter does not fill in read as 0.
    uint32_t c[6] = {};
    FCGetInkUsage(&r, c);
    // The formatter counts by plane, while dotCounters_ has fixed places: C, M, Y, K, light c,
    // light m. A black job's only plane is c[0] and must move to place 3. With an unknown ink set
    // the previous page's counts remain.
    switch (cartridge_.Get_Inkset()) {
        case Black:
            dotCounters_ = {0, 0, 0, c[0], 0, 0};
            break;
        case CMY:
            dotCounters_ = {c[0], c[1], c[2], 0, 0, 0};
            break;
        case CMYK:
            dotCounters_ = {c[0], c[1], c[2], c[3], 0, 0};
            break;
        case CMYKcm:
            // The six-ink line holds C, M, Y, light c, light m, K, and the formatter counts in
            // that order; keep K as K and the light inks as the fifth and sixth counts.
            dotCounters_ = {c[0], c[1], c[2], c[5], c[3], c[4]};
            break;
        default:
            break;
    }
}

void Inkjet_Printer::End_Doc() {
    DVDATAREC& r = *record_;
    // Set at the last moment, so a cancel that arrives after the pages still reaches the
    // formatter.
    r.bAbortJob = jobAborted_ ? 1 : 0;
    FCEndDoc(&r);
    if (hbpMonitor_->On()) {
        hbpMonitor_->Begin_Section("FCEndDoc");
        hbpMonitor_->Dump_Record(r);
        hbpMonitor_->End_Section();
    }
}

uint32_t Inkjet_Printer::Write_Output(void* context, const uint8_t* bytes, uint32_t length) {
    const auto* writer = static_cast<const Output_Writer*>(context);
    // Without a writer the formatter gets 0; otherwise it gets the writer's own result unchanged.
    if (!writer || !writer->Write) return 0;
    return writer->Write(writer->Context, bytes, length);
}

}  // namespace brisquel::core

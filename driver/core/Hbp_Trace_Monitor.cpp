/*
 * Keeps a copy of the formatter record's traced fields and writes them out, inside the section
 * that Inkjet_Printer has open for a formatter call, only when they differ from that copy.
 */
#include "driver/core/Hbp_Trace_Monitor.h"

namespace brisquel::core {

void Hbp_Trace_Monitor::Dump_Record(const DVDATAREC& r) {
    // With the trace off the copy stays as it was, so the next dump compares with the last record
    // written.
    if (!On()) return;
    const std::array<uint32_t, 3> words{r.dwBottomRasterLineNumber, r.dwPaperWidth,
                                        r.dwSecondsSinceLastPrint};
    const std::array<uint16_t, 4> halves{r.wLeftMargin, r.wRasterType, r.wSwathWidth, r.wTopMargin};
    // Position is the only link between a value and its name: a field added here needs the same
    // place in kByteNames, and lastBytes_ needs the same length.
    const std::array<uint8_t, 19> bytes{
        r.bAbortJob,        r.bBitsPerPixel,   r.bBlackOnEnvelopes,    r.bBlackSkewPattern,
        r.bBlackSkewAdjust, r.bColorBidiAlign, r.bColorBidiDraftAlign, r.bColorPlanes,
        r.bCompress,        r.bDocumentType,   r.bHorizontalAdj,       r.bMediaSize,
        r.bMediaSource,     r.bMediaType,      r.bMonoBidiDraftAlign,  r.bMonoBidiAlign,
        r.bQuality,         r.bVerticalAdj,    r.bEdgeDetect};
    // The copy starts all zero, so a first record whose traced fields are all zero writes nothing.
    // One changed field, such as wTopMargin, writes all 26.
    if (words == lastWords_ && halves == lastHalves_ && bytes == lastBytes_) return;
    lastWords_ = words;
    lastHalves_ = halves;
    lastBytes_ = bytes;

    static constexpr const char* kWordNames[] = {"dwBottomRasterLineNumber", "dwPaperWidth",
                                                 "dwSecondsSinceLastPrint"};
    static constexpr const char* kHalfNames[] = {"wLeftMargin", "wRasterType", "wSwathWidth", "wTopMargin"};
    static constexpr const char* kByteNames[] = {
        "bAbortJob",        "bBitsPerPixel",   "bBlackOnEnvelopes",    "bBlackSkewPattern",
        "bBlackSkewAdjust", "bColorBidiAlign", "bColorBidiDraftAlign", "bColorPlanes",
        "bCompress",        "bDocumentType",   "bHorizontalAdj",       "bMediaSize",
        "bMediaSource",     "bMediaType",      "bMonoBidiDraftAlign",  "bMonoBidiAlign",
        "bQuality",         "bVerticalAdj",    "bEdgeDetect"};
    Begin_Section("DVDATAREC");
    for (size_t i = 0; i < words.size(); ++i) Write_Dword(kWordNames[i], words[i]);
    for (size_t i = 0; i < halves.size(); ++i) Write_Word(kHalfNames[i], halves[i]);
    for (size_t i = 0; i < bytes.size(); ++i) Write_Byte(kByteNames[i], bytes[i]);
    End_Section();
}

}  // namespace brisquel::core

#pragma once

#include <cstdint>

// The record shared with the command formatter (libqovafcic.so) and the formatter's exports
// that the core calls. Both libraries read the same record, so the field order and widths
// are fixed; the formatter stores its per-document object in pFormatter.
extern "C" {

// Output callback of the formatter: (context, bytes, length) -> 32-bit result.
typedef uint32_t (*PFN_FORMATTER_OUTPUT)(void* context, const uint8_t* bytes, uint32_t length);

typedef struct DVDATAREC {
    PFN_FORMATTER_OUTPUT pfnOutput;
    void* pFormatter;
    void* pOutputWriter;
    uint32_t dwBottomRasterLineNumber;
    uint32_t dwPaperWidth;
    uint32_t dwSecondsSinceLastPrint;
    uint16_t wLeftMargin;
    uint16_t wRasterType;
    uint16_t wSwathWidth;
    uint16_t wTopMargin;
    uint8_t bAbortJob;
    uint8_t bBitsPerPixel;
    uint8_t bBlackOnEnvelopes;
    uint8_t bBlackSkewPattern;
    uint8_t bBlackSkewAdjust;
    uint8_t bColorBidiAlign;
    uint8_t bColorBidiDraftAlign;
    uint8_t bColorPlanes;
    uint8_t bCompress;
    uint8_t bDocumentType;
    uint8_t bHorizontalAdj;
    uint8_t bMediaSize;
    uint8_t bMediaSource;
    uint8_t bMediaType;
    uint8_t bMonoBidiDraftAlign;
    uint8_t bMonoBidiAlign;
    uint8_t bQuality;
    uint8_t bVerticalAdj;
    uint8_t bEdgeDetect;
    uint8_t bContinuousFeed;
    uint8_t bPrinterModel;
    uint8_t bScaledImage;
    uint16_t wExtraTop;
    uint16_t wExtraBottom;
    uint16_t wExtraLeft;
    uint16_t wExtraRight;
} DVDATAREC;

uint16_t FCStartDoc(DVDATAREC* record);
uint16_t FCStartPage(DVDATAREC* record);
uint16_t FCOutputStrip(DVDATAREC* record, const uint8_t* line, uint32_t row, uint32_t xStart, uint32_t xEnd);
void FCEndPage(DVDATAREC* record);
void FCGetInkUsage(DVDATAREC* record, uint32_t* counters);
void FCEndDoc(DVDATAREC* record);
}

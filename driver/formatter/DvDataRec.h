#pragma once

// The formatter record shared with the imaging core and the formatter's exported functions.
// Widths and order are exact: the two libraries are built separately and read the same record.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Output callback: (context, bytes, length). It returns the number of bytes it took; a
// result below the length is a failed write, after which the formatter sends nothing more.
typedef uint32_t (*FCOutputFunction)(void* context, const uint8_t* bytes, uint32_t length);

typedef struct DVDATAREC {
    FCOutputFunction pfnOutput;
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

#define FC_EXPORT __attribute__((visibility("default")))

FC_EXPORT uint16_t FCStartDoc(DVDATAREC* record);
FC_EXPORT uint16_t FCStartPage(DVDATAREC* record);
FC_EXPORT uint16_t FCOutputStrip(DVDATAREC* record, const uint8_t* line, uint32_t y, uint32_t xStart,
                                 uint32_t xEnd);
FC_EXPORT void FCEndPage(DVDATAREC* record);
FC_EXPORT void FCGetInkUsage(DVDATAREC* record, uint32_t* usage);
FC_EXPORT void FCEndDoc(DVDATAREC* record);
FC_EXPORT uint16_t FCGetResolution(DVDATAREC* record, uint8_t* code, uint16_t* dpi);
FC_EXPORT void FCProductReturns(DVDATAREC* record);
FC_EXPORT void FCInstallCartridge(DVDATAREC* record);
FC_EXPORT void FCSendCartridgeHome(DVDATAREC* record);

#ifdef __cplusplus
}
#endif

// The formatter's exported functions: thin wrappers over the document behind pFormatter.
#include <new>

#include "driver/formatter/DvDataRec.h"
#include "driver/formatter/Formatter_Document.h"

using brisquel::formatter::Formatter_Document;

namespace {
// Gives null both for a null record and for one with no formatter attached, so an export needs one
// test for either case.
Formatter_Document* Document(DVDATAREC* r) {
    return r ? static_cast<Formatter_Document*>(r->pFormatter) : nullptr;
}

// No exception may cross into the caller (out of memory inside the formatter is a failure).
template <typename F>
auto Guarded(F&& body, decltype(body()) failure) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}
template <typename F>
void Guarded(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}
}  // namespace

extern "C" {

uint16_t FCStartDoc(DVDATAREC* r) {
    if (r == nullptr) return 0;
    auto* doc = new (std::nothrow) Formatter_Document();
    // Written before the allocation is checked, so the record carries the pattern even when this
    // call fails: an adjust value of 2 gives 0, other values 240.
    r->bBlackSkewPattern = r->bBlackSkewAdjust == 2 ? 0 : 240;
    if (doc == nullptr) return 0;
    // Attached before Start_Doc runs and left there if it fails, so FCEndDoc is still needed to
    // free the document.
    r->pFormatter = doc;
    return Guarded([&]() -> uint16_t { return doc->Start_Doc(*r) ? 1 : 0; }, uint16_t{0});
}

uint16_t FCStartPage(DVDATAREC* r) {
    Formatter_Document* doc = Document(r);
    return Guarded([&]() -> uint16_t { return doc && doc->Start_Page(*r) ? 1 : 0; }, uint16_t{0});
}

uint16_t FCOutputStrip(DVDATAREC* r, const uint8_t* line, uint32_t y, uint32_t xStart, uint32_t xEnd) {
    Formatter_Document* doc = Document(r);
    return Guarded([&]() -> uint16_t { return doc && doc->Output_Strip(*r, line, y, xStart, xEnd) ? 1 : 0; },
                   uint16_t{0});
}

void FCEndPage(DVDATAREC* r) {
    if (Formatter_Document* doc = Document(r)) Guarded([&] { doc->End_Page(*r); });
}

void FCGetInkUsage(DVDATAREC* r, uint32_t* usage) {
    // The array must have room for six counts.
    if (usage == nullptr) return;
    if (Formatter_Document* doc = Document(r)) {
        Guarded([&] { doc->Ink_Usage(usage); });
    } else {
        for (int i = 0; i < 6; ++i) usage[i] = 0;
    }
}

void FCEndDoc(DVDATAREC* r) {
    Formatter_Document* doc = Document(r);
    if (doc == nullptr) return;
    Guarded([&] { doc->End_Doc(*r); });
    // Runs even when End_Doc threw, since Guarded swallows the exception; clearing the pointer
    // then makes a second FCEndDoc return early.
    delete doc;
    r->pFormatter = nullptr;
}

uint16_t FCGetResolution(DVDATAREC* r, uint8_t* code, uint16_t* dpi) {
    // A null record counts as quality 2, which like values above 6 keeps the defaults, code 2 and
    // 600 dpi; quality 4 gives code 4 and 1200. Either output pointer may be null.
    const unsigned q = r ? r->bQuality : 2;
    uint8_t c = 2;
    uint16_t d = 600;
    if (q <= 1)
        c = 1, d = 300;
    else if (q == 3 || q == 4)
        c = 4, d = 1200;
    else if (q == 5)
        c = 5, d = 2400;
    else if (q == 6)
        c = 6, d = 4800;
    if (code) *code = c;
    if (dpi) *dpi = d;
    return 1;
}

void FCProductReturns(DVDATAREC* r) {
    if (Formatter_Document* doc = Document(r)) Guarded([&] { doc->Product_Returns(*r); });
}

static void NoCartridgeAction(DVDATAREC*) {}
void FCInstallCartridge(DVDATAREC* r) {
    NoCartridgeAction(r);
}
void FCSendCartridgeHome(DVDATAREC* r) {
    NoCartridgeAction(r);
}

}  // extern "C"

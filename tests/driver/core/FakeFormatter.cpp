/*
 * Logs each FC* call with a copy of the record in one shared instance, which tests query
 * afterwards and can prime with start results. The page start zeroes the dot counts, strips add to
 * them, and the ink usage call reads them, so usage covers the strips since the last page start.
 */
#include "tests/driver/core/FakeFormatter.h"

#include <bit>

namespace brisquel::test {

Fake_Formatter& Fake_Formatter::Instance() {
    static Fake_Formatter instance;
    return instance;
}

// Assigning a fresh object also restores the default results and header switch, and leaves
// pointers from Named dangling.
void Fake_Formatter::Reset() {
    *this = Fake_Formatter{};
}

// The pointers lead into calls, so a later FC* call may invalidate them when the vector grows.
std::vector<const Formatter_Call*> Fake_Formatter::Named(const std::string& name) const {
    std::vector<const Formatter_Call*> found;
    for (const auto& c : calls)
        if (c.name == name) found.push_back(&c);
    return found;
}

// The width is rounded up to whole bytes before scaling: 100 pixels at quality 3 give 13 * 4 = 52
// bytes.
uint32_t Fake_Line_Bytes(const DVDATAREC& r) {
    uint32_t multiplier = 2;
    if (r.bQuality <= 1)
        multiplier = 1;
    else if (r.bQuality == 3 || r.bQuality == 4)
        multiplier = 4;
    else if (r.bQuality == 5)
        multiplier = 8;
    else if (r.bQuality == 6)
        multiplier = 16;
    return (r.wSwathWidth + 7u) / 8u * multiplier;
}

uint32_t Fake_Line_Planes(const DVDATAREC& r) {
    const bool twoBit = r.bQuality == 2 && r.bBitsPerPixel == 2 && r.bColorPlanes > 1;
    return r.bColorPlanes + (twoBit ? 3 : 0);
}

}  // namespace brisquel::test

using brisquel::test::Fake_Formatter;
using brisquel::test::Formatter_Call;

extern "C" {

uint16_t FCStartDoc(DVDATAREC* record) {
    auto& f = Fake_Formatter::Instance();
    // Logged before the skew pattern is written, so the copy keeps the caller's value.
    f.calls.push_back({"FCStartDoc", *record, 0, 0, 0, {}});
    record->bBlackSkewPattern = record->bBlackSkewAdjust == 2 ? 0 : 240;
    return f.startDocResult;
}

uint16_t FCStartPage(DVDATAREC* record) {
    auto& f = Fake_Formatter::Instance();
    f.calls.push_back({"FCStartPage", *record, 0, 0, 0, {}});
    f.planeDots = {};
    if (f.writeOnStartPage && f.startPageResult && record->pfnOutput) {
        static const uint8_t header[4] = {0x1B, 'P', 'G', 0};
        record->pfnOutput(record->pOutputWriter, header, sizeof header);
    }
    return f.startPageResult;
}

uint16_t FCOutputStrip(DVDATAREC* record, const uint8_t* line, uint32_t row, uint32_t xStart, uint32_t xEnd) {
    auto& f = Fake_Formatter::Instance();
    const uint32_t bytes = brisquel::test::Fake_Line_Bytes(*record);
    const uint32_t planes = brisquel::test::Fake_Line_Planes(*record);
    Formatter_Call call{"FCOutputStrip", *record, row, xStart, xEnd, {}};
    call.line.assign(line, line + static_cast<size_t>(bytes) * planes);
    // The bound of 9 keeps p inside planeDots.
    for (uint32_t p = 0; p < planes && p < 9; ++p)
        for (uint32_t i = 0; i < bytes; ++i) f.planeDots[p] += std::popcount(line[p * bytes + i]);
    f.calls.push_back(std::move(call));
    return 1;
}

void FCEndPage(DVDATAREC* record) {
    Fake_Formatter::Instance().calls.push_back({"FCEndPage", *record, 0, 0, 0, {}});
}

void FCGetInkUsage(DVDATAREC* record, uint32_t* counters) {
    auto& f = Fake_Formatter::Instance();
    f.calls.push_back({"FCGetInkUsage", *record, 0, 0, 0, {}});
    const auto& d = f.planeDots;
    // Above six planes, the first six are level pairs of three inks: seven planes fill four
    // counters and leave the last two 0.
    if (brisquel::test::Fake_Line_Planes(*record) > 6) {
        const uint32_t folded[6] = {d[0] + d[1], d[2] + d[3], d[4] + d[5], d[6], d[7], d[8]};
        for (int i = 0; i < 6; ++i) counters[i] = folded[i];
    } else {
        for (int i = 0; i < 6; ++i) counters[i] = d[i];
    }
}

void FCEndDoc(DVDATAREC* record) {
    // Logged first, so the copy still holds the pFormatter that is cleared next.
    Fake_Formatter::Instance().calls.push_back({"FCEndDoc", *record, 0, 0, 0, {}});
    record->pFormatter = nullptr;
}
}

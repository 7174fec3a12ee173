/*
 * Builds small printer streams by hand, tokenizes them and checks the mode code inferred from the
 * tokens. Each table row lists swaths with their flags, start positions and counted inks, which
 * are turned into packets in the order the printer would receive them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/printer/decoder/ModeInference.h"
#include "sim/printer/decoder/StreamTokenizer.h"

using namespace brisquel::sim::printer;

namespace {
// The last byte is the low byte of the sum of the command and its five parameters, without the
// leading 0x1B. A start of 1000 (0x03E8) in packet 0x46 sums to 0x132, so that packet ends in
// 0x32.
std::vector<uint8_t> Packet(uint8_t c, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5) {
    return {0x1B, c, p1, p2, p3, p4, p5, static_cast<uint8_t>(c + p1 + p2 + p3 + p4 + p5)};
}

struct Swath {
    uint8_t flag;
    uint16_t start;             // print start, 1/4800 inch
    std::vector<uint8_t> inks;  // inks with a dot-count packet before the swath
    bool afterService = false;  // the counts follow a service packet, as head maintenance sends them
};

unsigned Infer(const std::vector<Swath>& swaths) {
    std::vector<uint8_t> s;
    auto append = [&](const std::vector<uint8_t>& b) { s.insert(s.end(), b.begin(), b.end()); };
    for (const Swath& w : swaths) {
        if (w.afterService) append(Packet(0x30, 0, 0, 0, 0, 0));
        for (uint8_t ink : w.inks) append(Packet(0x80, ink, 0, 0, 0, 9));
        append(Packet(0x40, w.flag, 0, 1, 0, 0));
        append(Packet(0x46, 0, 0, 1, static_cast<uint8_t>(w.start >> 8), static_cast<uint8_t>(w.start)));
        s.push_back(0xFF);
    }
    const TokenizeResult t = TokenizeStream(s);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(t.error.empty()) << t.error;
    return InferModeCode(t.tokens);
}
}  // namespace

// Eight start units make 1/600 inch, so compare the starts modulo 8: 1000, 1004 and 1016 leave 0,
// 4 and 0, two positions; 1003, 1001 and 1007 leave 3, 1 and 7, steps of two that fit four
// positions; 1000 and 1001 lie one step apart, which fits eight.
TEST(ModeInference, SpeedSubPositionsAndInksTellTheMode) {
    struct Case {
        std::string name;
        std::vector<Swath> swaths;
        unsigned mode;
    } cases[] = {
        {"no swath", {}, 1},
        {"speed code 3", {{0xE1, 1001, {1}}, {0xE0, 1005, {1}}}, 0},
        {"one position per head and direction",
         {{0x81, 1000, {1}}, {0x80, 1004, {1}}, {0x11, 1002, {4}}, {0x81, 1008, {2}}},
         1},
        {"two positions", {{0x81, 1000, {1}}, {0x81, 1004, {1}}, {0x81, 1016, {1}}}, 2},
        {"four positions", {{0x80, 1003, {1}}, {0x80, 1001, {1}}, {0x80, 1007, {1}}}, 4},
        {"eight positions", {{0x01, 1000, {4}}, {0x01, 1001, {4}}}, 9},
        {"light inks on the colour head", {{0x81, 1000, {1, 6}}, {0x81, 1004, {2}}}, 10},
        {"dark inks without the colour-head flag",
         {{0x81, 1000, {1}}, {0x01, 1004, {2}}, {0x01, 1000, {}}},
         10},
        {"photo head", {{0x81, 1000, {1}}, {0x01, 1004, {5, 6, 7}}, {0x01, 1000, {5}}}, 2},
        {"light-ink counts of a service", {{0x81, 1000, {6}, true}, {0x81, 1004, {1}}}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Infer(c.swaths), c.mode) << c.name;
}

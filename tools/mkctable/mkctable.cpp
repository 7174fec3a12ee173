// Writes the colour-data files clr1.ctb .. clr3.ctb: each one "CTABLEBLOCK" block that maps
// device RGB to ink planes for every key the imaging core looks up (ink set, media type,
// colour-format index, quality class, table number). The tables come from a simple device
// model: ink = 1 - RGB per channel with a grey balance, black generation for the four- and
// six-ink sets, an ink limit, a light/dark split for the six-ink set, and the two-level
// encoding of cyan, magenta and yellow (bit 7 base level, bits 0-6 fraction) in exactly the
// keys whose pages halftone in raster modes 0 and 10.
//
// Usage: mkctable OUTPUT_FOLDER
#include "common/ToolUsage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/SafeSave.h"

namespace {

constexpr int kInksets = 4, kMedia = 6, kFormats = 2, kQualityClasses = 4, kTables = 2;
constexpr int kGlossy = 2;
constexpr int kNodes = 17;

struct Variant {
    const char* file;
    double magentaBalance, yellowBalance;  // grey balance: scale of M and Y against C
    double inkLimit;                       // total ink per pixel, in full-tone units
    double blackStart;                     // grey level from which black replaces colour
};

constexpr Variant kVariants[] = {
    {"clr1.ctb", 0.92, 0.86, 2.6, 0.35},
    {"clr2.ctb", 0.90, 0.82, 2.3, 0.30},
    {"clr3.ctb", 0.95, 0.90, 2.8, 0.40},
};

struct Inks {
    double c = 0, m = 0, y = 0, k = 0, lc = 0, lm = 0;
};

double Smooth(double x) {
    return x <= 0 ? 0 : x >= 1 ? 1 : x * x * (3 - 2 * x);
}

// One device-RGB colour (0..1 per component) to ink amounts (0..1) for an ink set.
Inks Separate(const Variant& v, int inkset, int tableNumber, double r, double g, double b) {
    Inks ink;
    double c = 1 - r, m = (1 - g) * v.magentaBalance, y = (1 - b) * v.yellowBalance;
    if (inkset >= 2) {
        // Black generation: graphics (table 1) replace more of the grey than photos.
        const double grey = std::min({1 - r, 1 - g, 1 - b});
        const double start = tableNumber == 1 ? v.blackStart * 0.6 : v.blackStart;
        const double k = Smooth((grey - start) / (1 - start)) * grey;
        ink.k = k;
        c = std::max(0.0, c - k);
        m = std::max(0.0, m - k * v.magentaBalance);
        y = std::max(0.0, y - k * v.yellowBalance);
    }
    const double total = c + m + y + ink.k;
    if (total > v.inkLimit) {
        const double scale = (v.inkLimit - ink.k) / (c + m + y);
        c *= scale;
        m *= scale;
        y *= scale;
    }
    if (inkset == 3) {
        // Light inks carry a third of the dye: light tones print light ink only, darker
        // tones hand over to the dark ink.
        auto split = [](double amount, double& dark, double& light) {
            dark = Smooth((amount - 0.25) / 0.75) * amount;
            light = std::min(1.0, 3 * (amount - dark));
        };
        split(c, ink.c, ink.lc);
        split(m, ink.m, ink.lm);
    } else {
        ink.c = c;
        ink.m = m;
    }
    ink.y = y;
    return ink;
}

uint8_t One_Level(double amount) {
    return static_cast<uint8_t>(std::lround(std::clamp(amount, 0.0, 1.0) * 255));
}

// Two-level tone for an amount of 0..1 of the double-drop range: up to half a base dot
// everywhere, then the second level.
uint8_t Two_Level(double amount) {
    const double drops = std::clamp(amount, 0.0, 1.0) * 2;
    if (drops < 1) return static_cast<uint8_t>(std::lround(drops * 127));
    return static_cast<uint8_t>(128 + std::lround((drops - 1) * 127));
}

bool Two_Level_Key(int inkset, int media, int qualityClass) {
    if (inkset == 0) return false;
    return (qualityClass == 0 && media == kGlossy) || (qualityClass == 1 && media != kGlossy);
}

std::vector<uint8_t> Black_Table(const Variant& v, int tableNumber) {
    std::vector<uint8_t> table(256);
    const double gamma = tableNumber == 1 ? 1.0 : 1.15 * v.yellowBalance / 0.86;
    for (int i = 0; i < 256; ++i) table[i] = One_Level(std::pow(i / 255.0, gamma));
    return table;
}

std::vector<uint8_t> Colour_Table(const Variant& v, int inkset, int tableNumber, bool twoLevel) {
    const int planes = inkset == 1 ? 3 : inkset == 2 ? 4 : 6;
    std::vector<uint8_t> table(static_cast<size_t>(planes) * kNodes * kNodes * kNodes);
    const size_t lattice = kNodes * kNodes * kNodes;
    for (int i0 = 0; i0 < kNodes; ++i0)
        for (int i1 = 0; i1 < kNodes; ++i1)
            for (int i2 = 0; i2 < kNodes; ++i2) {
                // Index 0 is component 255, index 16 component 0.
                const double r = 1 - i0 / 16.0, g = 1 - i1 / 16.0, b = 1 - i2 / 16.0;
                const Inks ink = Separate(v, inkset, tableNumber, r, g, b);
                const size_t node = static_cast<size_t>(i0) * 289 + i1 * 17 + i2;
                auto colour = [&](double amount) { return twoLevel ? Two_Level(amount) : One_Level(amount); };
                const double planeValues[6] = {ink.c, ink.m, ink.y, ink.k, ink.lc, ink.lm};
                for (int p = 0; p < planes; ++p)
                    table[p * lattice + node] = p < 3 ? colour(planeValues[p]) : One_Level(planeValues[p]);
            }
    return table;
}

void Put(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> Build(const Variant& v) {
    const uint32_t entries = kInksets * kMedia * kFormats * kQualityClasses * kTables;
    const uint32_t directory = 4 * (1 + 5 + 2 * entries);
    std::vector<uint8_t> block(4 + directory, 0);
    Put(block, 0, directory);
    Put(block, 4, 5);
    const uint32_t sizes[5] = {kInksets, kMedia, kFormats, kQualityClasses, kTables};
    for (int d = 0; d < 5; ++d) Put(block, 8 + 4 * d, sizes[d]);

    // Tables depend only on ink set, table number and the two-level choice: store each once.
    struct Stored {
        int inkset, tableNumber;
        bool twoLevel;
        uint32_t offset, length;
    };
    std::vector<Stored> stored;
    std::vector<uint8_t> data;
    uint32_t index = 0;
    for (int ink = 0; ink < kInksets; ++ink)
        for (int media = 0; media < kMedia; ++media)
            for (int format = 0; format < kFormats; ++format)
                for (int quality = 0; quality < kQualityClasses; ++quality)
                    for (int table = 0; table < kTables; ++table, ++index) {
                        const bool two = Two_Level_Key(ink, media, quality);
                        auto it = std::find_if(stored.begin(), stored.end(), [&](const Stored& s) {
                            return s.inkset == ink && s.tableNumber == table && s.twoLevel == two;
                        });
                        if (it == stored.end()) {
                            const auto bytes =
                                ink == 0 ? Black_Table(v, table) : Colour_Table(v, ink, table, two);
                            stored.push_back({ink, table, two, static_cast<uint32_t>(data.size()),
                                              static_cast<uint32_t>(bytes.size())});
                            data.insert(data.end(), bytes.begin(), bytes.end());
                            it = stored.end() - 1;
                        }
                        Put(block, 4 + 4 * (6 + index), it->offset);
                        Put(block, 4 + 4 * (6 + entries + index), it->length);
                    }
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr brisquel::ToolUsage usage("mkctable", "usage: mkctable OUTPUT_FOLDER\n");
    if (usage.Asked(argc, argv)) return 0;
    if (const int status = usage.RefuseAnyOption(argc, argv)) return status;
    if (argc != 2) return usage.Refuse();
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const Variant& v : kVariants) {
        const auto block = Build(v);
        const auto target = folder / v.file;
        std::string error;
        if (!brisquel::SaveFileAtomically(
                target, std::string_view(reinterpret_cast<const char*>(block.data()), block.size()),
                &error)) {
            std::fprintf(stderr, "mkctable: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/qovas-print/Png_Image.h"

// Print settings in the job block's codes.
struct Print_Settings {
    uint32_t quality = 2;  // 1 Draft, 2 Normal, 3 Presentation, 4 Best
    uint32_t inkset = 2;   // 0 black, 1 CMY, 2 CMYK, 3 CMYKcm
    uint32_t media = 1;    // 1 plain, 2 coated, 3 glossy, 4 transparency, 5 iron-on, 6 greeting card
    std::string tables;    // colour-data file
};

struct Print_Result {
    uint64_t streamBytes = 0;
    uint32_t inkUsage[6] = {};
};

// Prints `picture` (pixels at the quality's input resolution) as one page through the imaging
// core's exports, in the order the rendering plug-in calls them, writing the command stream
// to `out`. False with a message when an export fails.
bool Print_Picture(const Rgb_Picture& picture, const Print_Settings& settings, std::FILE* out,
                   Print_Result* result, std::string* error);

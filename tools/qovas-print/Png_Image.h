#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGB picture (R, G, B per pixel, rows packed).
struct Rgb_Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Reads a PNG file of any colour type as RGB (alpha composed over white). False with a
// message on failure.
bool Read_Png(const std::string& path, Rgb_Picture& picture, std::string* error);
// Writes an RGB picture as PNG. False with a message on failure.
bool Write_Png(const std::string& path, const Rgb_Picture& picture, std::string* error);

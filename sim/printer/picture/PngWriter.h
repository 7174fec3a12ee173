#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes 8-bit RGB pictures as PNG files (zlib for the image data).
bool WritePng(const std::filesystem::path& path, unsigned width, unsigned height,
              const std::vector<uint8_t>& rgb);

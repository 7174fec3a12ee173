#pragma once

#include <cups/raster.h>

#include <string>

// What a raster page must be before the printer can take it: 8 bits per colour, RGB chunked,
// 300 or 600 dpi the same both ways, and sizes that agree with each other and with the page.
namespace brisquel::driver {

// Rows of one page at most: a page of 22 inches at 600 dpi (far beyond the disc tray).
inline constexpr unsigned kMaxPageRows = 22 * 600;

// True when the header is fit to print; else false with the reason in `error`.
bool CheckPageHeader(const cups_page_header2_t& header, std::string* error);

}  // namespace brisquel::driver

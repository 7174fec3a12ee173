#pragma once

#include <filesystem>
#include <string_view>

namespace brisquel::test {

// Writes a one-page PDF the size of a disc (340 × 340 points) whose page content is the given
// drawing operators, e.g. "1 0 0 rg 50 50 200 200 re f" for a red square.
void WriteOnePagePdf(const std::filesystem::path& file, std::string_view content);
// The same with `pages` pages (at least 1) that all draw the same content.
void WritePdf(const std::filesystem::path& file, std::string_view content, int pages);

}  // namespace brisquel::test

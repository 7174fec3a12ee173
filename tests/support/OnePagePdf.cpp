/*
 * Assembles a small PDF in memory and writes it out in one go. Objects are numbered by their place
 * in a vector, starting at 1, while the references between them are spelled out in the text, so
 * changing the order means changing those numbers too.
 */
#include "tests/support/OnePagePdf.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace brisquel::test {

void WriteOnePagePdf(const std::filesystem::path& file, std::string_view content) {
    WritePdf(file, content, 1);
}

void WritePdf(const std::filesystem::path& file, std::string_view content, int pages) {
    // Object 3 is the content every page draws; the pages follow it.
    const int count = std::max(pages, 1);
    std::string kids;
    for (int page = 0; page < count; ++page) {
        if (page > 0) kids += ' ';
        // Three pages give "4 0 R 5 0 R 6 0 R".
        kids += std::to_string(4 + page);
        kids += " 0 R";
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + std::string(content) +
            "\nendstream"};
    for (int page = 0; page < count; ++page)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 340 340] /Contents 3 0 R >>");
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte where the object starts; the
        // first is 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto o : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes long, hence the padded offset and the
        // space before the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(file, std::ios::binary) << pdf;
}

}  // namespace brisquel::test

#pragma once

#include <optional>
#include <string>

namespace brisquel::designer {

// What the user chose in the print dialog: the printer, the copies, and the print-to-file
// path (empty: print to the printer).
struct PrintChoice {
    std::string printer;
    int copies = 1;
    std::string outputFile;
};

// The interactive choice of printer, copies and print-to-file. The main window fills it with
// its print dialog; the engine only asks. Nothing when the user cancelled.
class PrintChooser {
public:
    virtual ~PrintChooser() = default;
    virtual std::optional<PrintChoice> Choose(const std::string& initialPrinter) = 0;
};

}  // namespace brisquel::designer

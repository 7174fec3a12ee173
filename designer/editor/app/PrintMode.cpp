/*
 * Prints one file without a window and turns each outcome into an exit code. The overload taking a
 * spooler only builds the settings and the CUPS backend, then hands over to the one that does the
 * work: open the printer, set up a document, load the label or check the picture, print, save
 * back. Failures go to `err`, and `out` gets its line only once a job has gone through.
 */
#include "designer/editor/app/PrintMode.h"

#include <algorithm>
#include <cctype>

#include <QImageReader>

#include "designer/document/DrawDoc.h"
#include "designer/editor/app/LabelLock.h"
#include "designer/editor/print/CPrinterSettings.h"
#include "designer/editor/print/CupsPrintBackend.h"
#include "designer/editor/print/PrintEngine.h"

namespace brisquel::designer {

bool IsLabelFile(const std::filesystem::path& file) {
    constexpr std::string_view kExtension = ".qlb";
    const std::string name = file.string();
    if (name.size() < kExtension.size()) return false;
    // Compares the last four characters, lowered one by one, so "A.QLB" matches. The length test
    // above keeps the start of that range inside the name.
    return std::equal(kExtension.begin(), kExtension.end(), name.end() - kExtension.size(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

int RunPrintMode(const PrintModeRun& run, spooler::Spooler& spooler, std::ostream& out, std::ostream& err) {
    CPrinterSettings settings(spooler, run.dataFolder);
    settings.Load(run.printer, false);
    CupsPrintBackend backend(spooler, settings.GetOptions());
    return RunPrintMode(run, backend, out, err);
}

int RunPrintMode(const PrintModeRun& run, PrintBackend& backend, std::ostream& out, std::ostream& err) {
    const std::filesystem::path file = std::filesystem::absolute(run.file);
    const std::string name = file.string();
    std::string error;
    if (!backend.OpenPrinter(run.printer, &error)) {
        err << "glimmerpad: printer " << run.printer << " cannot be used: " << error << "\n";
        return kPrintNoPrinter;
    }
    if (run.templates == nullptr || run.templates->empty()) {
        err << "glimmerpad: no label templates\n";
        return kPrintFailed;
    }
    CDrawDoc doc;
    doc.SetTemplates(run.templates);
    doc.SetPrinterName(run.printer);  // names the profile section the template index comes from
    doc.OnNewDocument();

    const bool label = IsLabelFile(file);
    // Declared outside the branch below so that a label stays locked through printing and the
    // save-back; for a picture it is never taken.
    LabelLock lock;
    PrintRequest request;
    request.printer = run.printer;
    if (label) {
        // Only the designer's own whole label is printed (the caller expects a job only for
        // the label it named): an empty, damaged or foreign file prints nothing.
        if (!lock.Lock(file, &error) || !doc.OnOpenDocument(file, &error, true)) {
            err << "glimmerpad: " << name << ": " << error << "\n";
            return kPrintFailed;
        }
    } else {
        QImageReader reader(QString::fromStdString(name));
        if (!reader.canRead() || reader.size().isEmpty()) {
            err << "glimmerpad: " << name << ": not a picture that can be read\n";
            return kPrintFailed;
        }
        request.picture = name;
    }

    const PrintOutcome outcome = PrintLabel(doc, request, backend);
    // Must come before the general negative test: -1 alone means the printer could not be used,
    // while other negative ids mean that the job did not start.
    if (outcome.jobId == -1) {
        err << "glimmerpad: printer " << run.printer << " cannot be used: " << outcome.error << "\n";
        return kPrintNoPrinter;
    }
    if (outcome.jobId < 0) {
        err << "glimmerpad: the job could not be started on " << run.printer << ": " << outcome.error << "\n";
        return kPrintNotStarted;
    }
    if (outcome.aborted) {
        err << "glimmerpad: job " << outcome.jobId << " was aborted: " << outcome.error << "\n";
        return kPrintFailed;
    }
    // The job is already out at this point, so a failed save-back is reported but changes neither
    // the exit code nor the JOBID line.
    if (label && doc.IsModified() && !doc.OnSaveDocument(file, &error))
        err << "glimmerpad: " << name << " could not be saved back: " << error << "\n";
    out << "JOBID=" << outcome.jobId << "\n" << std::flush;
    return kPrintOk;
}

}  // namespace brisquel::designer

#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "designer/document/TemplateFile.h"
#include "designer/editor/print/PrintBackend.h"
#include "platform/spooler/Spooler.h"

namespace brisquel::designer {

// Exit codes of print mode: the job went out (its id on standard output), the printer cannot
// be used, the job could not be started, the file could not be read or the job was aborted.
enum PrintModeExit : int { kPrintOk = 0, kPrintNoPrinter = 1, kPrintNotStarted = 2, kPrintFailed = 3 };

struct PrintModeRun {
    std::string printer;
    std::filesystem::path file;
    const std::vector<CTemplateFile>* templates = nullptr;
    std::filesystem::path dataFolder;  // where the printer settings files are
};

// Prints `file` on the printer without any window or question: a label (".qlb" in any case)
// as laid out, saved back only when printing advanced its data fields, under an exclusive
// lock from open to save-back; any other file as a picture filling the page. Writes one
// "JOBID=<n>" line to `out` on success and the reason of a failure to `err`; writes nothing
// to the profile or the printer settings files.
int RunPrintMode(const PrintModeRun& run, spooler::Spooler& spooler, std::ostream& out, std::ostream& err);

// The same with the backend given (tests).
int RunPrintMode(const PrintModeRun& run, PrintBackend& backend, std::ostream& out, std::ostream& err);

// True for a name that ends in ".qlb" in any case.
bool IsLabelFile(const std::filesystem::path& file);

}  // namespace brisquel::designer

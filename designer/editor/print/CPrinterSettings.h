#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/spooler/Spooler.h"
#include "platform/ui/Prompter.h"

namespace brisquel::designer {

// The Printer Setup window as the settings use it: it starts on a printer and its options and
// gives the user's choice, or nothing when cancelled.
class PrinterSetupDialog {
public:
    struct Choice {
        std::string printer;
        std::map<std::string, std::string> options;
    };
    virtual ~PrinterSetupDialog() = default;
    virtual std::optional<Choice> Run(const Choice& initial) = 0;
};

// The designer's label printer: its name and the job options chosen for it. The settings of
// a printer are kept between runs in a small INI file of the designer's data folder, named
// by the printer's profile-section form (see GetSectionName): "[Printer]" with "Name", and
// "[Options]" with one entry per chosen job option. The same section form names the
// printer's profile section (calibration, colour adjustment, template).
//
// Select/Restore give the print dialog its initial printer for the time of one print: the
// printer the application would otherwise offer is kept and handed back.
class CPrinterSettings {
public:
    using Options = std::map<std::string, std::string>;

    CPrinterSettings(spooler::Spooler& spooler, std::filesystem::path dataFolder);
    ~CPrinterSettings();

    // The printer name, or its profile-section form.
    std::string GetPrinterName(bool sectionForm = false) const;
    static std::string GetSectionName(const std::string& name);
    const Options& GetOptions() const { return options_; }
    void SetPrinter(std::string name, Options options);

    // Loads the settings kept for `name` (the empty name: the system's default printer): 0, or
    // the errno of opening the file. Without a file a named printer's settings are its queue's
    // own defaults (no options); `writeBack` then remembers them (profile "PrinterName" and
    // the file), as an interactive start does; print mode writes nothing.
    int Load(const std::string& name, bool writeBack);
    // Writes the settings file `fileName` in the data folder: 0 or an errno.
    int Save(const std::string& fileName) const;
    // Printer Setup: starts on `name` with its queue's defaults (the message of
    // GetPrinterDevice through `prompter` when the spooler does not know it), or on these
    // settings when `name` is empty. A confirmed choice, or a cancelled one that started on a
    // named printer, becomes the settings and is remembered: true. Otherwise false, unchanged.
    bool PrinterSetup(PrinterSetupDialog& dialog, const std::string& name, ui::Prompter* prompter);
    // Whether the spooler knows `name`; the message says why not (printer name and an errno,
    // "Error:  Unable to connect to %s. Error %u").
    bool GetPrinterDevice(const std::string& name, std::string* message = nullptr) const;

    // The application's current printer (what the print dialog starts with).
    static std::string& ApplicationPrinter();
    void Select();
    void Restore();

    // Remembers the printer as the label printer: profile "PrinterName" and its file.
    void Remember();

private:
    spooler::Spooler& spooler_;
    std::filesystem::path dataFolder_;
    std::string name_;
    Options options_;
    std::optional<std::string> savedApplicationPrinter_;
};

// The user profile of the designer: Software\Glimmerpad\Glimmerpad\<section>.
inline constexpr const char* kProfileRoot = "Software\\Glimmerpad\\Glimmerpad\\";

}  // namespace brisquel::designer

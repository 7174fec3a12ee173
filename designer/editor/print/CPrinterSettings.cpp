/*
 * Keeps the label printer's name and job options and moves them between memory, an INI file per
 * printer and the user profile. Load and PrinterSetup fill the settings, and Remember writes the
 * name to the profile and the rest to the file that Load later opens for that name. Select and
 * Restore lend the name to a process-wide current printer and take it back.
 */
#include "designer/editor/print/CPrinterSettings.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/SafeSave.h"
#include "designer/document/DrawDoc.h"
#include "platform/settings/IniFile.h"
#include "platform/settings/Key.h"

namespace brisquel::designer {
namespace {

std::string SystemDefaultPrinter() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // With no name given CUPS returns the default destination. It points into `dests`, so the name
    // is copied before the list is freed.
    const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests);
    std::string name = dest != nullptr ? dest->name : "";
    cupsFreeDests(count, dests);
    return name;
}

}  // namespace

CPrinterSettings::CPrinterSettings(spooler::Spooler& spooler, std::filesystem::path dataFolder)
    : spooler_(spooler), dataFolder_(std::move(dataFolder)) {}

CPrinterSettings::~CPrinterSettings() {
    Restore();
}

std::string CPrinterSettings::GetPrinterName(bool sectionForm) const {
    return sectionForm ? GetSectionName(name_) : name_;
}

std::string CPrinterSettings::GetSectionName(const std::string& name) {
    return CDrawDoc::GetSectionName(name);
}

void CPrinterSettings::SetPrinter(std::string name, Options options) {
    name_ = std::move(name);
    options_ = std::move(options);
}

int CPrinterSettings::Load(const std::string& name, bool writeBack) {
    const std::string wanted = name.empty() ? SystemDefaultPrinter() : name;
    // Cleared first, so a failed load leaves no trace of the previous printer.
    name_.clear();
    options_.clear();
    std::ifstream in(dataFolder_ / GetSectionName(name));
    if (!in) {
        // errno is taken before the spooler call below can change it. The error is returned even
        // when the printer is known and its name adopted, so a nonzero result does not mean empty
        // settings.
        const int error = errno != 0 ? errno : ENOENT;
        if (!wanted.empty() && GetPrinterDevice(wanted)) {
            name_ = wanted;
            if (writeBack) Remember();
        }
        return error;
    }
    std::stringstream text;
    text << in.rdbuf();
    const settings::IniFile ini = settings::ParseIni(text.str());
    name_ = ini.Get("Printer", "Name").value_or(name);
    if (const auto* options = ini.FindSection("Options"))
        for (const auto& entry : options->entries) options_[entry.name] = entry.value;
    return 0;
}

int CPrinterSettings::Save(const std::string& fileName) const {
    settings::IniFile ini;
    ini.Set("Printer", "Name", name_);
    for (const auto& [option, value] : options_) ini.Set("Options", option, value);
    const auto text = settings::WriteIni(ini);
    if (!text) return EINVAL;
    std::error_code ec;
    std::filesystem::create_directories(dataFolder_, ec);
    if (!SaveFileAtomically(dataFolder_ / fileName, *text)) return errno != 0 ? errno : EIO;
    return 0;
}

// An empty name fails without asking the spooler. The message always carries ENOENT, whatever
// reason the spooler gave.
bool CPrinterSettings::GetPrinterDevice(const std::string& name, std::string* message) const {
    std::string reason;
    if (!name.empty() && spooler_.GetPrinter(name, &reason)) return true;
    if (message != nullptr) {
        char text[512];
        std::snprintf(text, sizeof text, "Error:  Unable to connect to %s. Error %u", name.c_str(),
                      static_cast<unsigned>(ENOENT));
        *message = text;
    }
    return false;
}

bool CPrinterSettings::PrinterSetup(PrinterSetupDialog& dialog, const std::string& name,
                                    ui::Prompter* prompter) {
    // Starts on the present settings; a known `name` replaces them with that printer and no
    // options. `named` records this, because a cancelled dialog then still adopts the printer,
    // while after an unknown name it changes nothing.
    PrinterSetupDialog::Choice initial{name_, options_};
    bool named = false;
    if (!name.empty()) {
        std::string message;
        if (GetPrinterDevice(name, &message)) {
            initial = {name, {}};
            named = true;
        } else if (prompter != nullptr) {
            prompter->Ok(message, "Glimmerpad");
        }
    }
    const auto choice = dialog.Run(initial);
    if (choice) {
        SetPrinter(choice->printer, choice->options);
    } else if (named) {
        SetPrinter(initial.printer, initial.options);
    } else {
        return false;
    }
    if (name_.empty()) return false;
    Remember();
    return true;
}

std::string& CPrinterSettings::ApplicationPrinter() {
    static std::string printer;
    return printer;
}

void CPrinterSettings::Select() {
    // Only the first Select saves. With A current and B set here, a second Select would otherwise
    // save B, and Restore could not bring A back.
    if (!savedApplicationPrinter_) savedApplicationPrinter_ = ApplicationPrinter();
    ApplicationPrinter() = name_;
}

void CPrinterSettings::Restore() {
    // The optional tells "nothing saved" from a saved empty name, so a Restore without Select, as
    // in the destructor, leaves the current printer alone.
    if (!savedApplicationPrinter_) return;
    ApplicationPrinter() = *savedApplicationPrinter_;
    savedApplicationPrinter_.reset();
}

void CPrinterSettings::Remember() {
    if (name_.empty()) return;
    settings::Key(settings::Hive::User, std::string(kProfileRoot) + "Settings")
        .SetString("PrinterName", name_);
    Save(GetSectionName(name_));
}

}  // namespace brisquel::designer

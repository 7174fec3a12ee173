/*
 * Turns the text of the units file into the table of models that the start-up search consults.
 * LoadUnitModels reads the file and hands its text to ParseUnitModels, which checks one section at
 * a time and adds a model only when its values hold. Problems become warning lines and parsing
 * goes on, so one bad section does not cost the others.
 */
#include "devicectl/hardware/UnitModels.h"

#include <algorithm>
#include <cctype>

#include "common/Paths.h"
#include "common/ReadFileBytes.h"
#include "platform/settings/IniFile.h"

namespace rondelinectrl {

namespace {

constexpr std::size_t kMaxUnitsFileBytes = 64 * 1024;
constexpr std::string_view kDrivesSection = "drives";

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast matters for bytes above 127: tolower is undefined for negative values
               // other than EOF.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsHex(std::string_view text) {
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

// "USB\VID_xxxx&PID_yyyy" with four hex digits each, written back in upper case.
std::string NormalHardwareId(std::string_view text) {
    constexpr std::string_view kVid = "USB\\VID_";
    constexpr std::string_view kPid = "&PID_";
    // Only 8 + 4 + 5 + 4 = 21 characters pass, which keeps the fixed offsets below (8, 12 and 17)
    // in range. A longer identifier, say with a revision at its end, is refused, not cut.
    if (text.size() != kVid.size() + 4 + kPid.size() + 4) return {};
    if (!EqualNoCase(text.substr(0, kVid.size()), kVid)) return {};
    if (!EqualNoCase(text.substr(kVid.size() + 4, kPid.size()), kPid)) return {};
    const std::string_view vid = text.substr(kVid.size(), 4);
    const std::string_view pid = text.substr(kVid.size() + 4 + kPid.size(), 4);
    if (!IsHex(vid) || !IsHex(pid)) return {};
    std::string id(text);
    // For example, usb\vid_12ab&pid_34cd comes back as USB\VID_12AB&PID_34CD.
    std::transform(id.begin(), id.end(), id.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return id;
}

void Warn(std::vector<std::string>* warnings, std::string text) {
    if (warnings) warnings->push_back(std::move(text));
}

}  // namespace

const UnitModel* UnitModelTable::Find(std::string_view printerHardwareId) const {
    // Two sections may carry the same identifier, as parsing does not refuse duplicates; the first
    // in file order wins. The pointer leads into models and is good only while that vector is
    // unchanged.
    for (const auto& model : models)
        if (EqualNoCase(model.printerHardwareId, printerHardwareId)) return &model;
    return nullptr;
}

UnitModelTable ParseUnitModels(std::string_view text, std::vector<std::string>* warnings) {
    std::vector<brisquel::settings::IniProblem> problems;
    const auto ini = brisquel::settings::ParseIni(text, &problems);
    for (const auto& problem : problems)
        Warn(warnings, "units file line " + std::to_string(problem.line) + ": " + problem.reason);

    UnitModelTable table;
    for (const auto& section : ini.sections) {
        const std::string where = "units file [" + section.name + "]";
        if (section.name.empty()) {
            for (const auto& entry : section.entries)
                Warn(warnings, "units file: key outside a section: " + entry.name);
            continue;
        }
        // The name is reserved in any case of letters, so no model can be called "drives". If the
        // model key is repeated, the last value stays.
        if (EqualNoCase(section.name, kDrivesSection)) {
            for (const auto& entry : section.entries) {
                if (EqualNoCase(entry.name, "model"))
                    table.systemDriveModel = entry.value;
                else
                    Warn(warnings, where + ": unknown key " + entry.name);
            }
            continue;
        }
        UnitModel model;
        model.name = section.name;
        // A bad value only clears good and the loop runs on, so one pass reports all of a
        // section's problems. Unknown keys leave good alone.
        bool good = true, hasPrinter = false, hasBurners = false;
        for (const auto& entry : section.entries) {
            if (EqualNoCase(entry.name, "printer")) {
                model.printerHardwareId = NormalHardwareId(entry.value);
                // Set even for a malformed value, so the check after the loop does not also report
                // the key as missing.
                hasPrinter = true;
                if (model.printerHardwareId.empty()) {
                    Warn(warnings, where + ": malformed printer identifier " + entry.value);
                    good = false;
                }
            } else if (EqualNoCase(entry.name, "burners")) {
                hasBurners = true;
                // Exactly one character is accepted, so "04" is refused like "5"; '3' - '0' gives
                // 3.
                if (entry.value.size() == 1 && entry.value[0] >= '0' && entry.value[0] <= '4') {
                    model.burners = entry.value[0] - '0';
                } else {
                    Warn(warnings, where + ": burners must be 0 to 4, not " + entry.value);
                    good = false;
                }
            } else if (EqualNoCase(entry.name, "discovery")) {
                // Without this key systemWide keeps its default of false, the search below the
                // unit's hub.
                if (EqualNoCase(entry.value, "tree")) {
                    model.systemWide = false;
                } else if (EqualNoCase(entry.value, "system")) {
                    model.systemWide = true;
                } else {
                    Warn(warnings, where + ": discovery must be tree or system, not " + entry.value);
                    good = false;
                }
            } else {
                Warn(warnings, where + ": unknown key " + entry.name);
            }
        }
        if (!hasPrinter || !hasBurners) {
            Warn(warnings, where + ": needs printer and burners");
            good = false;
        }
        if (!good) continue;
        // Tested after good, so faulty sections use up none of the 32 places. Later sections are
        // still read, as [drives] may follow.
        if (table.models.size() == UnitModelTable::kMaxModels) {
            Warn(warnings,
                 where + ": more than " + std::to_string(UnitModelTable::kMaxModels) + " models, left out");
            continue;
        }
        table.models.push_back(std::move(model));
    }
    return table;
}

UnitModelTable LoadUnitModels(const std::filesystem::path& file, std::vector<std::string>* warnings) {
    std::string text, error;
    // On failure the empty table lets the search run, but it then takes no printer for a unit.
    if (!brisquel::ReadFileBytes(file, &text, &error, kMaxUnitsFileBytes)) {
        Warn(warnings, "units file " + file.string() + ": " + error);
        return {};
    }
    return ParseUnitModels(text, warnings);
}

std::filesystem::path DefaultUnitModelsFile() {
    return brisquel::paths::InstalledDataFolder() / "devicectl" / "units.ini";
}

}  // namespace rondelinectrl

// Feeds arbitrary bytes to the key-file and INI parsers. Besides not crashing, whatever
// they accept must write back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/settings/IniFile.h"
#include "platform/settings/KeyFile.h"

using namespace brisquel::settings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    Values values = keyfile::Parse(text);
    std::vector<IniProblem> problems;
    // Problems are collected only here, since arbitrary input may hold bad lines; the text Format
    // makes from the values kept must parse back to equal values with no problem reported.
    if (keyfile::Parse(keyfile::Format(values), &problems) != values || !problems.empty()) std::abort();

    IniFile ini = ParseIni(text);
    // WriteIni may give no text, and such an input ends without a comparison.
    if (std::optional<std::string> written = WriteIni(ini)) {
        IniFile again = ParseIni(*written);
        // Sizes are compared before contents, here and for each section's entries, because the
        // loops index both files by the first one's counts.
        if (again.sections.size() != ini.sections.size()) std::abort();
        for (std::size_t s = 0; s < ini.sections.size(); ++s) {
            const auto& a = ini.sections[s];
            const auto& b = again.sections[s];
            if (a.name != b.name || a.entries.size() != b.entries.size()) std::abort();
            for (std::size_t e = 0; e < a.entries.size(); ++e)
                if (a.entries[e].name != b.entries[e].name || a.entries[e].value != b.entries[e].value)
                    std::abort();
        }
    }
    return 0;
}

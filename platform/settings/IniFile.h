#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::settings {

// An INI-style text file as the suite's files use it ("[Section]" lines, "name=value"
// entries, ';' or '#' comment lines), kept in file order. Lookups ignore the ASCII case of
// section and entry names, as Windows profile files do; the first match wins.
struct IniEntry {
    std::string name;
    std::string value;
    std::size_t line = 0;  // 1-based line in the parsed text; 0 when made in code
};

struct IniSection {
    std::string name;  // "" for entries before the first section header
    std::vector<IniEntry> entries;
    std::size_t line = 0;  // line of the header; 0 for the "" section or when made in code

    const IniEntry* Find(std::string_view entryName) const;
    IniEntry* Find(std::string_view entryName);
};

struct IniFile {
    std::vector<IniSection> sections;

    const IniSection* FindSection(std::string_view sectionName) const;
    IniSection* FindSection(std::string_view sectionName);
    // The raw value text (blanks around it removed, quotes kept), or nullopt.
    std::optional<std::string> Get(std::string_view sectionName, std::string_view entryName) const;
    // Replaces the first matching entry's value, or appends the entry (and the section).
    void Set(std::string_view sectionName, std::string_view entryName, std::string_view value);
    // Removes every matching entry; true when one was there.
    bool Remove(std::string_view sectionName, std::string_view entryName);
};

// A line the parser could not use (1-based line number and why); it is skipped.
struct IniProblem {
    std::size_t line = 0;
    std::string reason;
};

// The problems of one parse in line order: the first `limit` are kept, the rest only
// counted, so that text of any number of bad lines costs no memory for them.
struct IniProblems {
    explicit IniProblems(std::size_t keep = SIZE_MAX) : limit(keep) {}

    std::size_t limit;
    std::vector<IniProblem> kept;
    std::size_t more = 0;  // problems past the limit

    void Add(std::size_t line, std::string reason);
};

// One section header or entry of an INI text, as ScanIni meets it. The views point into the
// scanned text.
struct IniItem {
    bool header = false;     // a "[name]" line; else a "name=value" entry
    std::string_view name;   // the section's or the entry's name, blanks removed
    std::string_view value;  // an entry's value, blanks removed
    std::size_t line = 0;
};

// Reads any text without failing, handing each header and entry to `onItem` in file order
// without keeping them: lines end at LF (a CR before it is dropped), a UTF-8 byte-order mark
// at the start is skipped, blanks (space, tab) around section names, entry names and values
// are removed. Blank and comment lines are skipped silently; other lines that are neither a
// section header nor hold '=' (or hold NUL, or have an empty name) are skipped and reported
// in `problems`.
void ScanIni(std::string_view text, const std::function<void(const IniItem&)>& onItem, IniProblems* problems);

// Parses any text without failing, as ScanIni reads it. Entries before the first header go to
// a section named "". Duplicate sections and entries are kept as they appear.
IniFile ParseIni(std::string_view text, std::vector<IniProblem>* problems = nullptr);

// Writes "[name]" lines and "name=value" lines ending in LF (a first section named "" with
// entries goes without a header). Fails (nullopt, reason in `error`) when something would not
// read back the same: a section name with ']' or a line end, an entry name that is empty,
// holds '=' or a line end, or starts with '[', ';', '#' or a byte-order mark, a value with a line end, blanks
// at either end of a name or value, or NUL anywhere.
std::optional<std::string> WriteIni(const IniFile& file, std::string* error = nullptr);

}  // namespace brisquel::settings

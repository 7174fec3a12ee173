/*
 * Turns INI text into sections and entries held in file order, and turns them back into text.
 * ScanIni does all the reading: it cuts the text into lines and hands each usable one to a
 * callback as views into that text. ParseIni is such a callback, which copies the views into an
 * IniFile. Lookups and edits then work on the first section whose name matches, ignoring ASCII
 * case. WriteIni refuses what ScanIni would read differently, so the two must change together.
 * Comments, blank lines and skipped lines are not kept, so parsing and writing again drops them.
 */
#include "platform/settings/IniFile.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace brisquel::settings {
namespace {

// Changes only A to Z, whatever the locale, so the bytes of non-ASCII UTF-8 characters must match
// exactly.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool HasLineEndOrNul(std::string_view s) {
    // The length 3 is given because a view made from the bare literal would end at its NUL and
    // never search for one.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

bool HasOuterBlanks(std::string_view s) {
    return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back()));
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

const IniEntry* IniSection::Find(std::string_view entryName) const {
    for (const auto& e : entries)
        if (SameIgnoringCase(e.name, entryName)) return &e;
    return nullptr;
}

IniEntry* IniSection::Find(std::string_view entryName) {
    // as_const selects the const overload; without it this function would call itself without end.
    // Casting const away is sound because the object itself is not const here.
    return const_cast<IniEntry*>(std::as_const(*this).Find(entryName));
}

const IniSection* IniFile::FindSection(std::string_view sectionName) const {
    for (const auto& s : sections)
        if (SameIgnoringCase(s.name, sectionName)) return &s;
    return nullptr;
}

IniSection* IniFile::FindSection(std::string_view sectionName) {
    return const_cast<IniSection*>(std::as_const(*this).FindSection(sectionName));
}

std::optional<std::string> IniFile::Get(std::string_view sectionName, std::string_view entryName) const {
    const IniSection* section = FindSection(sectionName);
    if (section == nullptr) return std::nullopt;
    const IniEntry* entry = section->Find(entryName);
    if (entry == nullptr) return std::nullopt;
    return entry->value;
}

void IniFile::Set(std::string_view sectionName, std::string_view entryName, std::string_view value) {
    IniSection* section = FindSection(sectionName);
    if (section == nullptr) {
        // Entries without a section must come first to be written without a header.
        auto at = sectionName.empty() ? sections.begin() : sections.end();
        // Inserting can move the other sections, so pointers got earlier from FindSection or Find
        // must not be used after a Set that adds a section.
        section = &*sections.insert(at, IniSection{std::string(sectionName), {}});
    }
    if (IniEntry* entry = section->Find(entryName)) {
        entry->value = value;
    } else {
        section->entries.push_back(IniEntry{std::string(entryName), std::string(value)});
    }
}

bool IniFile::Remove(std::string_view sectionName, std::string_view entryName) {
    IniSection* section = FindSection(sectionName);
    if (section == nullptr) return false;
    // Only the first section of that name is searched, the same one Get reads; entries in a later
    // duplicate section stay.
    return std::erase_if(section->entries,
                         [&](const IniEntry& e) { return SameIgnoringCase(e.name, entryName); }) > 0;
}

void IniProblems::Add(std::size_t line, std::string reason) {
    // A limit of 0 keeps nothing and only counts.
    if (kept.size() < limit) {
        kept.push_back(IniProblem{line, std::move(reason)});
    } else {
        ++more;
    }
}

void ScanIni(std::string_view text, const std::function<void(const IniItem&)>& onItem,
             IniProblems* problems) {
    auto problem = [&](std::size_t line, std::string reason) {
        if (problems != nullptr) problems->Add(line, std::move(reason));
    };
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());

    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without LF takes all that is left, which ends the loop. Text ending in LF
        // yields no extra empty line.
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Tested before comments are recognised, so a comment line holding NUL is reported too.
        if (line.find('\0') != line.npos) {
            problem(lineNumber, "the line holds a NUL byte");
            continue;
        }
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;

        if (line.front() == '[') {
            // The first ']' ends the name and the rest of the line is ignored: "[a]b]" gives "a".
            // "[]" is a valid header with an empty name.
            std::size_t close = line.find(']');
            if (close == line.npos) {
                problem(lineNumber, "section header without ']'");
                continue;
            }
            onItem(IniItem{true, Trim(line.substr(1, close - 1)), {}, lineNumber});
            continue;
        }

        // The first '=' splits the line, so "a=b=c" is the entry "a" with the value "b=c".
        std::size_t equals = line.find('=');
        if (equals == line.npos) {
            problem(lineNumber, "neither a section header nor a name=value line");
            continue;
        }
        std::string_view name = Trim(line.substr(0, equals));
        if (name.empty()) {
            problem(lineNumber, "empty name before '='");
            continue;
        }
        onItem(IniItem{false, name, Trim(line.substr(equals + 1)), lineNumber});
    }
}

IniFile ParseIni(std::string_view text, std::vector<IniProblem>* problems) {
    IniFile file;
    IniSection* current = nullptr;
    IniProblems found;
    ScanIni(
        text,
        [&](const IniItem& item) {
            if (item.header) {
                file.sections.push_back(IniSection{std::string(item.name), {}, item.line});
                // Points into the vector, which push_back may reallocate, so it is set again after
                // each section added.
                current = &file.sections.back();
                return;
            }
            if (current == nullptr) {
                file.sections.push_back(IniSection{});
                current = &file.sections.back();
            }
            current->entries.push_back(IniEntry{std::string(item.name), std::string(item.value), item.line});
        },
        problems != nullptr ? &found : nullptr);
    // Appended after whatever the caller's vector already holds. `found` has no practical limit,
    // so no problem is merely counted.
    if (problems != nullptr)
        problems->insert(problems->end(), std::make_move_iterator(found.kept.begin()),
                         std::make_move_iterator(found.kept.end()));
    return file;
}

std::optional<std::string> WriteIni(const IniFile& file, std::string* error) {
    auto fail = [&](std::string reason) -> std::optional<std::string> {
        if (error != nullptr) *error = std::move(reason);
        return std::nullopt;
    };
    std::string out;
    bool first = true;
    for (const auto& section : file.sections) {
        if (section.name.empty()) {
            // Only entries at the top of the file belong to no section; anywhere else (or with
            // no entries to show it) the section needs its "[]" header.
            if (!first || section.entries.empty()) out += "[]\n";
        } else {
            // ScanIni would end the name at the first ']' and trim outer blanks, so "a]b" would
            // come back as "a".
            if (HasLineEndOrNul(section.name) || section.name.find(']') != std::string::npos ||
                HasOuterBlanks(section.name))
                return fail("section name cannot be written: \"" + section.name + "\"");
            out += '[';
            out += section.name;
            out += "]\n";
        }
        first = false;
        for (const auto& entry : section.entries) {
            const std::string& n = entry.name;
            // A leading '[', ';' or '#' would make the line a header or a comment. A leading
            // byte-order mark would be stripped on the file's first line, but is refused in any
            // position.
            if (n.empty() || HasLineEndOrNul(n) || n.find('=') != std::string::npos || HasOuterBlanks(n) ||
                n.front() == '[' || n.front() == ';' || n.front() == '#' || n.starts_with(kUtf8Bom))
                return fail("entry name cannot be written: \"" + n + "\"");
            // An empty value passes, as does one holding '=' or ';', since ScanIni takes
            // everything after the first '=' as the value.
            if (HasLineEndOrNul(entry.value) || HasOuterBlanks(entry.value))
                return fail("value of \"" + n + "\" cannot be written");
            out += n;
            out += '=';
            out += entry.value;
            out += '\n';
        }
    }
    return out;
}

}  // namespace brisquel::settings

/*
 * Turns a key's values into text and back, one line per value. On the way out each name is escaped
 * and each value encoded with a mark of its type; on the way in ScanIni splits the text into
 * items, and a callback decodes the name, then the value, and stores the pair. The two directions
 * share the escape rules and the prefixes, so a change to an encoder needs the matching change in
 * its decoder. Decoders report failure by returning false, and Parse turns that into a problem for
 * the line and goes on.
 */
#include "platform/settings/KeyFile.h"

#include <cstdint>
#include <iterator>

namespace brisquel::settings::keyfile {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The start of the text tells the type: these two prefixes, or an opening quote for a string. A
// string holding "dword:1" therefore stays a string, since its quote comes first.
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kBinaryPrefix = "hex:";

// The name written for the empty name (the key's default value), as the system's export
// files write it; a real name starting with '@' has it escaped.
constexpr std::string_view kDefaultValueName = "@";

void AppendHexByte(std::string& out, std::uint8_t b) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0f];
}

// Two digits are written even for small values, because Unescape takes exactly two: byte 1
// followed by the letter 'f' becomes "\x01f" and reads back unchanged.
void AppendEscapedByte(std::string& out, unsigned char c) {
    out += "\\x";
    AppendHexByte(out, c);
}

// Gives -1 for anything but a hex digit; callers must test for it before combining digits. Both
// cases are accepted, though only lower case is written.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The parameter is unsigned so that bytes from 0x80 up, as in UTF-8, don't turn negative and count
// as control bytes.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Appends the escape of a byte every encoding shares, or returns false for a plain byte.
bool AppendCommonEscape(std::string& out, unsigned char c) {
    switch (c) {
        case '\\':
            out += "\\\\";
            return true;
        case '\n':
            out += "\\n";
            return true;
        case '\r':
            out += "\\r";
            return true;
        case '\t':
            out += "\\t";
            return true;
        default:
            // NUL would come out here as "\x00", which Unescape refuses, so a name or string
            // holding it doesn't survive a round trip.
            if (!IsControl(c)) return false;
            AppendEscapedByte(out, c);
            return true;
    }
}

// Undoes the escapes of both names and strings. A quote is refused unescaped when
// `quoted` (it would end the string). NUL is never a valid result.
bool Unescape(std::string_view text, bool quoted, std::string* out) {
    // Built aside, so that `*out` keeps its old content when a later escape turns out to be bad.
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' && quoted) return false;
        if (c != '\\') {
            if (c == '\0') return false;
            result += c;
            continue;
        }
        // Moves on to the character after the backslash; a backslash at the very end has none and
        // is refused.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\':
                result += '\\';
                break;
            case '"':
                result += '"';
                break;
            case 'n':
                result += '\n';
                break;
            case 'r':
                result += '\r';
                break;
            case 't':
                result += '\t';
                break;
            case 'x': {
                // `i` stands on the 'x', so both digits must lie at i + 1 and i + 2: "\x4" alone
                // has size 3 and i + 2 is 3, so it fails.
                if (i + 2 >= text.size()) return false;
                int hi = HexValue(text[i + 1]);
                int lo = HexValue(text[i + 2]);
                if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
                result += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    *out = std::move(result);
    return true;
}

// A name or section as a problem shows it: control bytes escaped, cut after a few dozen
// bytes, so that a line of any length makes a short warning of one line.
std::string Shown(std::string_view text) {
    constexpr std::size_t kShownBytes = 64;
    std::string out;
    // The limit counts bytes taken from `text`, not written: 64 control bytes can still grow to
    // 256 characters.
    for (std::size_t i = 0; i < text.size() && i < kShownBytes; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!AppendCommonEscape(out, c)) out += static_cast<char>(c);
    }
    if (text.size() > kShownBytes) out += "...";
    return out;
}

}  // namespace

std::string EscapeName(std::string_view name) {
    if (name.empty()) return std::string(kDefaultValueName);
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (AppendCommonEscape(out, c)) continue;
        bool first = i == 0;
        bool last = i + 1 == name.size();
        // '=' would end the name; the rest would be trimmed or read as a comment, a
        // section header, the default value's name or (0xEF) the start of a byte-order mark.
        if (c == '=' || (c == ' ' && (first || last)) ||
            (first && (c == ';' || c == '#' || c == '[' || c == '@' || c == 0xEF))) {
            // For example "a=b" becomes "a\x3db", and " a b " becomes "\x20a b\x20" with its inner
            // blank left alone.
            AppendEscapedByte(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool DecodeName(std::string_view text, std::string* name) {
    // Compared before unescaping, so a real name "@", written as "\x40", isn't mistaken for the
    // default value.
    if (text == kDefaultValueName) {
        name->clear();
        return true;
    }
    if (text.empty()) return false;
    return Unescape(text, false, name);
}

std::string EncodeValue(const Value& value) {
    std::string out;
    if (const auto* dword = std::get_if<std::uint32_t>(&value)) {
        out = kDwordPrefix;
        // Goes from the top four bits down, always giving eight digits: 42 becomes "0000002a".
        for (int shift = 28; shift >= 0; shift -= 4) out += kHexDigits[(*dword >> shift) & 0x0f];
    } else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value)) {
        out = kBinaryPrefix;
        out.reserve(out.size() + bytes->size() * 3);
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            if (i > 0) out += ',';
            AppendHexByte(out, (*bytes)[i]);
        }
    } else {
        const auto& text = std::get<std::string>(value);
        out.reserve(text.size() + 2);
        out += '"';
        for (char ch : text) {
            auto c = static_cast<unsigned char>(ch);
            if (AppendCommonEscape(out, c)) continue;
            // Handled here and not in AppendCommonEscape because names may hold a bare quote,
            // while inside a string it would end the value.
            if (c == '"') {
                out += "\\\"";
            } else {
                out += ch;
            }
        }
        out += '"';
    }
    return out;
}

bool DecodeValue(std::string_view text, Value* value) {
    if (text.starts_with(kDwordPrefix)) {
        std::string_view digits = text.substr(kDwordPrefix.size());
        // At most eight digits keeps `n` within 32 bits. Fewer are accepted, so "dword:2a" reads
        // as 42.
        if (digits.empty() || digits.size() > 8) return false;
        std::uint32_t n = 0;
        for (char c : digits) {
            int d = HexValue(c);
            if (d < 0) return false;
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        *value = n;
        return true;
    }
    if (text.starts_with(kBinaryPrefix)) {
        std::string_view hex = text.substr(kBinaryPrefix.size());
        std::vector<std::uint8_t> bytes;
        // Nothing after the prefix is a valid empty binary value, just as EncodeValue writes one.
        if (!hex.empty()) {
            // "xx" then ",xx" for every further byte.
            if (hex.size() % 3 != 2) return false;
            bytes.reserve(hex.size() / 3 + 1);
            for (std::size_t i = 0; i < hex.size(); i += 3) {
                if (i > 0 && hex[i - 1] != ',') return false;
                int hi = HexValue(hex[i]);
                int lo = HexValue(hex[i + 1]);
                if (hi < 0 || lo < 0) return false;
                bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
            }
        }
        *value = std::move(bytes);
        return true;
    }
    // The size test rejects a lone quote, which is both front and back and would make `size() - 2`
    // wrap around.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::string s;
        // A closing quote that is itself escaped fails here: the inner text then ends in a single
        // backslash.
        if (!Unescape(text.substr(1, text.size() - 2), true, &s)) return false;
        *value = std::move(s);
        return true;
    }
    return false;
}

std::string Format(const Values& values) {
    std::string out;
    for (const auto& [name, value] : values) {
        out += EscapeName(name);
        out += '=';
        out += EncodeValue(value);
        out += '\n';
    }
    return out;
}

Values Parse(std::string_view text, IniProblems* problems) {
    auto problem = [&](std::size_t line, std::string reason) {
        if (problems != nullptr) problems->Add(line, std::move(reason));
    };
    Values values;
    bool inSection = false;
    // The scan's own problems and ours come in line order, as the scan goes.
    ScanIni(
        text,
        [&](const IniItem& item) {
            if (item.header) {
                problem(item.line, "a key file has no sections; \"[" + Shown(item.name) +
                                       "]\" and its entries are ignored");
                inSection = true;
                return;
            }
            // `inSection` is never reset, so one header drops all entries after it, with a problem
            // for the header but none for each entry.
            if (inSection) return;
            std::string name;
            Value value;
            if (!DecodeName(item.name, &name)) {
                problem(item.line, "badly encoded value name");
            } else if (!DecodeValue(item.value, &value)) {
                // The value is decoded before the name is stored, so a damaged line doesn't claim
                // its name, and a later good line with the same name is kept.
                problem(item.line, "badly encoded value of \"" + Shown(name) + "\"");
            } else if (!values.emplace(std::move(name), std::move(value)).second) {
                problem(item.line, "value name given twice; the first one is kept");
            }
        },
        problems);
    return values;
}

Values Parse(std::string_view text, std::vector<IniProblem>* problems) {
    IniProblems found;
    Values values = Parse(text, problems != nullptr ? &found : nullptr);
    // Problems are appended after whatever the caller's vector already holds.
    if (problems != nullptr)
        problems->insert(problems->end(), std::make_move_iterator(found.kept.begin()),
                         std::make_move_iterator(found.kept.end()));
    return values;
}

}  // namespace brisquel::settings::keyfile

/*
 * Converts text between UTF-8, UTF-16 code units and Windows-1252 bytes. DecodeUtf8At judges one
 * sequence at a time, and both the validity check and the decoding walk rest on it, so they agree
 * on what counts as valid. AppendUtf8 is the encoder for the way back. Code points pass one by one
 * from a decoding loop to an appender, and no state is kept between calls.
 */
#include "platform/archive/TextCodec.h"

#include <array>
#include <cstdint>

namespace brisquel::archive {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 for 0x80..0x9F; the rest of the upper half equals Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The walk sends only bytes from 0x80 up, since DecodeUtf8At accepts all ASCII. 0x80 picks entry
// 0, U+20AC; 0xE9 lies outside the table and stays U+00E9.
char32_t Cp1252ToCodePoint(std::uint8_t byte) {
    if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
    return byte;
}

// Length of the valid UTF-8 sequence at `pos` and its code point, or 0 when the byte there
// does not start one.
std::size_t DecodeUtf8At(std::string_view bytes, std::size_t pos, char32_t* codePoint) {
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[pos + i]); };
    // The lead byte is read before any length check, so pos must be inside bytes; both loops below
    // test that first.
    const std::uint8_t lead = at(0);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // Leads 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values past
    // U+10FFFF, so they get 0 just as a stray continuation byte does.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - pos < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (at(i) & 0x3F);
    }
    // Catches what the lead byte cannot show: E0 80 80 gives 0, below the minimum 0x800, and F4 90
    // 80 80 gives 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *codePoint = value;
    return length;
}

// Does not check cp: a surrogate would become three bytes that DecodeUtf8At rejects, so it has to
// be replaced or refused before this call. U+20AC comes out as E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Calls `emit` with each code point of the bytes, taking invalid bytes as Windows-1252.
template <typename Emit>
void ForEachSystemCodePoint(std::string_view bytes, Emit emit) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8At(bytes, pos, &cp);
        if (length == 0) {
            emit(Cp1252ToCodePoint(static_cast<std::uint8_t>(bytes[pos])));
            // Moves on by one byte only, so the bytes after a bad lead are judged afresh: E9 41
            // yields U+00E9 and then the letter A.
            ++pos;
        } else {
            emit(cp);
            pos += length;
        }
    }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8At(bytes, pos, &cp);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string DecodeSystemText(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // A starting size, not a limit: one fallback byte can grow to three, as 0x80 does, and the
    // string then reallocates.
    out.reserve(bytes.size() + bytes.size() / 2);
    ForEachSystemCodePoint(bytes, [&](char32_t cp) { AppendUtf8(out, cp); });
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step of i keeps
            // the low half from being read again as unpaired.
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, as no sequence or fallback byte yields more units than it has bytes;
    // four bytes make two units.
    out.reserve(utf8.size());
    ForEachSystemCodePoint(utf8, [&](char32_t cp) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    });
    return out;
}

}  // namespace brisquel::archive

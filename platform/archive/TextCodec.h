#pragma once

#include <string>
#include <string_view>

// Conversions between the encodings of archived text and the UTF-8 used everywhere else.
// Pure functions; thread-safe.
namespace brisquel::archive {

// Text that the system once wrote in the Windows code page is written as UTF-8 now, so old
// and new files both read: every valid UTF-8 sequence is kept as it is, and every byte that
// does not start a valid sequence (stray continuation bytes, overlong forms, encoded
// surrogates, code points past U+10FFFF, cut-off sequences) is taken as a Windows-1252
// character. The result is always valid UTF-8. Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which
// Windows-1252 leaves undefined, become U+0081 and so on.
std::string DecodeSystemText(std::string_view bytes);

// True when the bytes are valid UTF-8 in the strict sense used above.
bool IsValidUtf8(std::string_view bytes);

// UTF-16 code units (host order) to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-8 to UTF-16 code units (host order). Bytes that are not valid UTF-8 are decoded as by
// DecodeSystemText first, so nothing is dropped.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace brisquel::archive

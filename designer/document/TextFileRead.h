#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <fcntl.h>

namespace brisquel::designer {

// Reads a text file line by line into UTF-16 text, in whichever of the four encodings its
// byte-order mark names (none: 8-bit text, taken as UTF-8 with the Windows-1252 fallback for
// bytes that are not valid UTF-8). Line breaks are CR, LF or CR LF; a file that ends with a
// line break yields a final empty line. Bytes come from the file in blocks of 1024.
class CTextFileBase {
public:
    enum Encoding { Ansi = 0, Utf16BigEndian = 1, Utf16LittleEndian = 2, Utf8 = 3 };

    CTextFileBase() = default;
    virtual ~CTextFileBase() { Close(); }
    CTextFileBase(const CTextFileBase&) = delete;
    CTextFileBase& operator=(const CTextFileBase&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool IsEof() const { return endOfFile_; }
    Encoding GetEncoding() const { return encoding_; }
    void Close();

protected:
    Encoding encoding_ = Ansi;
    int fd_ = -1;
    bool endOfFile_ = false;
    std::uint8_t buffer_[1024] = {};
    int position_ = -1;
    int count_ = 0;
    bool pushedBack_ = false;
    bool firstLine_ = true;
    char16_t pushedChar_ = 0;
};

class CTextFileRead : public CTextFileBase {
public:
    explicit CTextFileRead(const std::filesystem::path& path);

    // False at the end of the file; otherwise the next line without its line break.
    bool ReadLine(std::u16string& line);
    // False when the file is not open; otherwise every remaining line, joined with separator.
    bool Read(std::u16string& text, std::u16string_view separator);
    // The file's length in bytes, halved for the UTF-16 encodings.
    std::uint64_t GetLength() const;

private:
    void ReadBom();
    void Rewind();
    std::uint8_t ReadByte();
    char16_t ReadChar();
    // A character of the current encoding, or a byte of an 8-bit file.
    char16_t ReadUnit() { return encoding_ == Ansi ? ReadByte() : ReadChar(); }
};

}  // namespace brisquel::designer

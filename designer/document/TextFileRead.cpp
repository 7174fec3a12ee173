/*
 * Turns the bytes of an opened file into lines of UTF-16 text. The constructor opens the file and
 * settles the encoding from its first bytes; ReadLine then pulls units through ReadByte or
 * ReadChar, and ReadByte alone refills the block buffer. They share the buffer position, the end
 * flag and one push-back slot, in which ReadLine leaves the break that ended a line for its next
 * call to skip. ReadByte gives 0 at the end, which is also a valid byte, so callers must test
 * endOfFile_.
 */
#include "designer/document/TextFileRead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/UserFile.h"
#include "platform/archive/TextCodec.h"

namespace brisquel::designer {

void CTextFileBase::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

CTextFileRead::CTextFileRead(const std::filesystem::path& path) {
    // A name out of a label: a FIFO, a device or a huge file must not hang or exhaust the
    // designer, so only a regular file of bounded size is opened.
    fd_ = OpenUserFile(path).Release();
    endOfFile_ = fd_ < 0;
    ReadBom();
}

void CTextFileRead::ReadBom() {
    if (!IsOpen()) return;
    const std::uint8_t b0 = ReadByte();
    const std::uint8_t b1 = ReadByte();
    if (b0 == 0xFF && b1 == 0xFE) {
        encoding_ = Utf16LittleEndian;
    } else if (b0 == 0xFE && b1 == 0xFF) {
        encoding_ = Utf16BigEndian;
    } else if (b0 == 0xEF && b1 == 0xBB && ReadByte() == 0xBF) {
        encoding_ = Utf8;
    } else {
        encoding_ = Ansi;
        // Without a mark the bytes just read are text, so reading restarts at offset 0. This also
        // clears the end flag that a file of fewer than two bytes has already set.
        Rewind();
    }
}

void CTextFileRead::Rewind() {
    ::lseek(fd_, 0, SEEK_SET);
    position_ = -1;
    count_ = 0;
    pushedBack_ = false;
    endOfFile_ = false;
    firstLine_ = true;
}

std::uint8_t CTextFileRead::ReadByte() {
    if (pushedBack_) {
        pushedBack_ = false;
        return static_cast<std::uint8_t>(pushedChar_);
    }
    if (!IsOpen() || endOfFile_) {
        endOfFile_ = true;
        return 0;
    }
    // -1 means that nothing is loaded yet and 1023 that a full block is used up; both call for a
    // new block. A shorter block is taken as the last: running past count_ ends the file without
    // another read.
    if (position_ == -1 || position_ == static_cast<int>(sizeof buffer_) - 1) {
        ssize_t got;
        do {
            got = ::read(fd_, buffer_, sizeof buffer_);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            endOfFile_ = true;
            return 0;
        }
        count_ = static_cast<int>(got);
        position_ = 0;
    } else if (++position_ >= count_) {
        endOfFile_ = true;
        return 0;
    }
    return buffer_[position_];
}

char16_t CTextFileRead::ReadChar() {
    if (pushedBack_) {
        pushedBack_ = false;
        return pushedChar_;
    }
    if (encoding_ == Utf16LittleEndian || encoding_ == Utf16BigEndian) {
        const std::uint8_t b0 = ReadByte();
        const std::uint8_t b1 = ReadByte();
        return encoding_ == Utf16LittleEndian ? static_cast<char16_t>(b0 | (b1 << 8))
                                              : static_cast<char16_t>((b0 << 8) | b1);
    }
    const std::uint8_t b0 = ReadByte();
    int ones = 0;
    while (ones < 8 && (b0 & (0x80 >> ones))) ++ones;
    switch (ones) {
        case 0:
            return b0;
        case 2: {
            const std::uint8_t b1 = ReadByte();
            // C3 A9 gives (3 << 6) | 29 hex = E9 hex.
            return static_cast<char16_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
        }
        case 3: {
            const std::uint8_t b1 = ReadByte();
            const std::uint8_t b2 = ReadByte();
            // The cast drops the lead byte's marker bits: E2 82 AC gives E2000 | 80 | 2C, cut to
            // 20AC hex.
            return static_cast<char16_t>((b0 << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
        }
        default:
            return u'\uFFFD';  // stray continuation byte or a sequence past 16 bits
    }
}

bool CTextFileRead::ReadLine(std::u16string& line) {
    line.clear();
    if (endOfFile_) return false;
    char16_t c = ReadUnit();
    if (!firstLine_) {
        // Skip the break that ended the previous line (it was pushed back).
        if (c == u'\r') {
            c = ReadUnit();
            if (c == u'\n') c = ReadUnit();
        } else if (c == u'\n') {
            c = ReadUnit();
        }
    }
    firstLine_ = false;
    std::string bytes;  // 8-bit files are collected as bytes and converted per line
    while (!endOfFile_) {
        if (c == u'\r' || c == u'\n') {
            // The break stays in the slot, so "a" followed by CR LF yields "a", then an empty
            // line, then false.
            pushedChar_ = c;
            pushedBack_ = true;
            break;
        }
        if (encoding_ == Ansi)
            bytes.push_back(static_cast<char>(c));
        else
            line.push_back(c);
        c = ReadUnit();
    }
    // Decoding waits for the whole line because a multi-byte character cannot be converted a byte
    // at a time.
    if (encoding_ == Ansi) line = archive::Utf8ToUtf16(archive::DecodeSystemText(bytes));
    return true;
}

bool CTextFileRead::Read(std::u16string& text, std::u16string_view separator) {
    text.clear();
    if (!IsOpen()) return false;
    text.reserve(static_cast<std::size_t>(GetLength()) + 2);
    std::u16string line;
    bool first = true;
    while (ReadLine(line)) {
        if (!first) text.append(separator);
        text.append(line);
        first = false;
    }
    return true;
}

std::uint64_t CTextFileRead::GetLength() const {
    struct stat st {};
    if (!IsOpen() || ::fstat(fd_, &st) != 0) return 0;
    const auto bytes = static_cast<std::uint64_t>(st.st_size);
    return (encoding_ == Utf16LittleEndian || encoding_ == Utf16BigEndian) ? bytes / 2 : bytes;
}

}  // namespace brisquel::designer

/*
 * Writes an indented text trace through a stdio file. Init has to succeed first: it opens the file
 * and writes a fixed header, after which file_ is non-null and the section and value calls append
 * to it. Begin_Section and End_Section must be paired, since depth_ alone decides how far their
 * lines are indented.
 */
#include "driver/core/Trace_Monitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/core/Resolution_Table.h"

namespace brisquel::core {

// Each group of 24 bits is cut into four numbers of six bits: the low six of b0, its top two above
// the low four of b1, the top four of b1 above the low two of b2, and the top six of b2. Adding 32
// makes them printable. Example: 255, 0, 0 gives 63, 48, 0, 0, written as "_P" and two spaces.
std::string Encode_Six_Bit(std::span<const uint8_t> bytes) {
    std::string text;
    // The length is rounded up to whole groups, so 4 bytes give 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint8_t b0 = bytes[i];
        const uint8_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const uint8_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        text += static_cast<char>((b0 & 63) + 32);
        text += static_cast<char>((((b0 >> 2) & 48) | (b1 & 15)) + 32);
        text += static_cast<char>((((b1 >> 2) & 60) | (b2 & 3)) + 32);
        text += static_cast<char>((b2 >> 2) + 32);
    }
    return text;
}

Trace_Monitor::~Trace_Monitor() {
    Close();
}

// Clearing file_ turns the monitor off and lets the destructor run this again after Init without
// closing the file twice.
void Trace_Monitor::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void Trace_Monitor::Indent() {
    for (int32_t i = 0; i < depth_; ++i) std::fputc('\t', file_);
}

void Trace_Monitor::Begin_Section(std::string_view name) {
    if (!file_) return;
    std::fputc('\n', file_);
    Indent();
    std::fprintf(file_, "%.*s\n", static_cast<int>(name.size()), name.data());
    Indent();
    std::fputs("{\n", file_);
    ++depth_;
}

void Trace_Monitor::End_Section() {
    if (!file_) return;
    // Lowered before indenting, so that the closing brace lines up with the opening one.
    --depth_;
    Indent();
    std::fputs("}\n", file_);
}

void Trace_Monitor::Write_Enum(std::string_view key, int32_t number, std::string_view name) {
    if (!file_) return;
    Indent();
    std::fprintf(file_, "%.*s = %d, %.*s\n", static_cast<int>(key.size()), key.data(), number,
                 static_cast<int>(name.size()), name.data());
}

void Trace_Monitor::Write_Int(std::string_view key, int32_t number) {
    if (!file_) return;
    Indent();
    std::fprintf(file_, "%.*s = %d\n", static_cast<int>(key.size()), key.data(), number);
}

void Trace_Monitor::Write_Data(std::string_view key, std::span<const uint8_t> bytes) {
    if (!file_) return;
    Indent();
    std::fprintf(file_, "%.*s = ", static_cast<int>(key.size()), key.data());
    const std::string text = Encode_Six_Bit(bytes);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
}

bool Trace_Monitor::Init(const Trace_Switches& switches, const std::filesystem::path& folder) {
    Close();
    enable_ = switches.enable;
    if (!enable_) return false;
    // Only a plain file name is taken from the switches: a trace never lands outside the
    // private folder, whatever path the ini file names.
    std::filesystem::path name = std::filesystem::path(switches.filename).filename();
    if (name.empty() || name == "." || name == "..") name = std::string(Default_File());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    path_ = folder / name;
    // O_TRUNC discards an earlier trace of the same name, and O_CLOEXEC keeps the descriptor out
    // of programs started with exec.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "w");
    // When fdopen fails the descriptor still belongs to this function and is closed here; once it
    // succeeds, fclose in Close releases both.
    if (!file_) {
        ::close(fd);
        return false;
    }
    imageData_ = switches.imageData;
    const std::string_view section = Section_Name();
    std::fprintf(file_, "%.*s\n{\n\tversion = 1.0\n}\n", static_cast<int>(section.size()), section.data());
    std::fputs("\nPRINTERINFO\n{\n\tPrinter_Dots_per_Inch\n\t{\n", file_);
    for (uint32_t q = 0; q < 5; ++q) {
        const Resolutions r = Resolutions_For(q, false);
        std::fprintf(file_, "\t\t(%d, %d), (%d, %d)\n", r.inputHorizontal, r.inputVertical,
                     r.outputHorizontal, r.outputVertical);
    }
    std::fputs("\t}\n}\n", file_);
    return true;
}

}  // namespace brisquel::core

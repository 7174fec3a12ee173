#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "designer/document/TextFileRead.h"

// The reader opens a path: give it an anonymous in-memory file through /proc.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("fuzz-text", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    {
        brisquel::designer::CTextFileRead file("/proc/self/fd/" + std::to_string(fd));
        std::u16string text;
        file.Read(text, u"\r\n");
        // A byte gives at most one character; a one-byte line break becomes the two-character separator.
        if (text.size() > 2 * size + 2) __builtin_trap();
    }
    close(fd);
    return 0;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/burnkit/BurnKit.h"

namespace brisquel::burnkit {

// What the Linux kit's drives need to read and write a disc's blocks in a file or device.

// Whole 2048-byte blocks that hold the bytes (the last one partly filled).
inline std::uint32_t Blocks(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + 2047) / 2048);
}

// Fills the error with a system error: "<what>: <strerror>", exception 5.
std::int32_t SystemFailure(KitError& error, std::string_view what, int number);

// A file descriptor, closed with its owner.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads from an offset until the buffer is full or the file ends; `got` says how much came.
// False on a read error (errno set).
bool ReadFull(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset, std::size_t& got);

// Reads data blocks of a medium from a byte offset of its 2048-byte block space: from the
// mode-1 sectors of a CD image (`cdImage`), else straight from the file or device.
bool ReadMedium(int fd, bool cdImage, std::span<std::uint8_t> buffer, std::uint64_t offset, std::size_t& got);

// The size of a regular file; 0 for anything else or a file that is not there.
std::uint64_t RegularFileBytes(const std::string& path);

}  // namespace brisquel::burnkit

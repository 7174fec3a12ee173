/*
 * Fixes the error code and its system text at construction, so later changes of errno cannot alter
 * what the getters return.
 */
#include "platform/serial/CSerialException.h"

#include <cerrno>
#include <cstring>

namespace brisquel::serial {

namespace {

std::string SystemMessage(std::uint32_t code) {
    char buffer[256] = {};
    // The GNU form may return a static text instead of filling the buffer.
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

}  // namespace

// code_ is declared before message_ and so is set first: errno is read before strerror_r runs,
// which may change it.
CSerialException::CSerialException(std::uint32_t code)
    : code_(code != 0 ? code : static_cast<std::uint32_t>(errno)), message_(SystemMessage(code_)) {}

bool CSerialException::GetErrorMessage(char* buffer, std::uint32_t capacity,
                                       std::uint32_t* helpContext) const {
    if (helpContext) *helpContext = 0;
    if (!buffer || capacity == 0) return false;
    if (message_.empty()) {
        buffer[0] = '\0';
        return false;
    }
    // One byte is kept for the terminator: with capacity 4, "Invalid argument" becomes "Inv".
    const std::size_t length = std::min<std::size_t>(message_.size(), capacity - 1);
    std::memcpy(buffer, message_.data(), length);
    buffer[length] = '\0';
    return true;
}

std::string CSerialException::GetErrorMessage() const {
    return message_.substr(0, 4095);
}

}  // namespace brisquel::serial

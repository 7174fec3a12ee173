#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace brisquel::serial {

// What every failing serial operation raises: the system error code of the failure (an errno
// value), or a small protocol code of the robot link (1: the loader did not ask for data,
// 2: the loader did not invite a command). The text is the system's message for the code.
class CSerialException : public std::exception {
public:
    // A code of 0 takes the calling thread's errno.
    explicit CSerialException(std::uint32_t code = 0);

    std::uint32_t Code() const { return code_; }

    // Copies the message, cut to capacity - 1 characters and terminated, into buffer; sets
    // *helpContext to 0 when given. False (and an empty text) when the code has no message.
    bool GetErrorMessage(char* buffer, std::uint32_t capacity, std::uint32_t* helpContext = nullptr) const;
    // The message as a string, at most 4095 characters.
    std::string GetErrorMessage() const;

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::uint32_t code_;
    std::string message_;
};

}  // namespace brisquel::serial

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The messages between the language monitor and a user's notifier (the program that shows the
// monitor's dialogs on that user's desktop). The notifier connects to NotifierSocketPath(),
// sends Register and keeps the connection; each message is one datagram:
//   u32 kind, u32 sequence, u32 dialog id, u32 job id, i32 value, u32 name bytes, name (UTF-8)
//   Register  notifier -> monitor  (the user is the peer's uid)
//   Show      monitor -> notifier  sequence, dialog id, job id, printer: open a status dialog
//   Close     monitor -> notifier  sequence, value 1 (close) or 2 (cancel): end that dialog
//   Result    notifier -> monitor  sequence, value: the dialog ended with this result
//   Ask       monitor -> notifier  sequence, dialog id, job id, printer: a modal question
//   Answer    notifier -> monitor  sequence, value: the question's answer
// Numbers are little-endian.
namespace brisquel::driver {

enum class NotifierKind : std::uint32_t {
    Register = 1,
    Show = 2,
    Close = 3,
    Result = 4,
    Ask = 5,
    Answer = 6,
};

// <runtime>/qova/notify: lower case, so no port's socket (upper-cased names) can take it.
std::filesystem::path NotifierSocketPath();

inline constexpr std::size_t kNotifierHeaderBytes = 24;
inline constexpr std::size_t kMaxNotifierMessageBytes = 4096;

struct NotifierMessage {
    NotifierKind kind = NotifierKind::Register;
    std::uint32_t sequence = 0;  // the monitor's number of one dialog or one question
    std::uint32_t dialogId = 0;
    std::uint32_t jobId = 0;
    std::int32_t value = 0;
    std::string printerName;
};

// nullopt when the printer name does not fit the message or holds a NUL.
std::optional<std::vector<std::uint8_t>> EncodeNotifierMessage(const NotifierMessage& message);
// nullopt for an unknown kind, a message shorter than its header, a name length that does not
// match the bytes that follow, or a name holding a NUL.
std::optional<NotifierMessage> ParseNotifierMessage(std::span<const std::uint8_t> bytes);

}  // namespace brisquel::driver

/*
 * Holds the parts of the kit that need no drive: filling the error block, reading and writing the
 * name in a clash record, and the default audio file checks. Both audio checks ask FindCdAudio, so
 * they accept the same files. The records are fixed-size arrays, and input that is too long is cut
 * to fit rather than refused.
 */
#include "platform/burnkit/BurnKit.h"

#include "platform/burnkit/WavFormat.h"

#include <algorithm>
#include <cstring>

namespace brisquel::burnkit {

std::int32_t KitError::Set(std::int32_t number, std::string_view message, std::uint32_t system) {
    exception = number;
    systemError = system;
    // Keeps at most 1023 bytes, leaving room for a terminator in a buffer of kExceptionTextSize.
    // The failure record is not touched here.
    text.assign(message.substr(0, kExceptionTextSize - 1));
    return number;
}

std::int32_t KitError::SetCommandFailure(std::string_view message, std::span<const std::uint8_t> command,
                                         std::span<const std::uint8_t> sense) {
    // Clearing first leaves zeros after a short command or sense block, so nothing of an earlier
    // failure remains. The lengths stored are those after cutting to 16 and 32 bytes.
    failure.fill(0);
    const std::size_t commandLength = std::min<std::size_t>(command.size(), 16);
    const std::size_t senseLength = std::min<std::size_t>(sense.size(), 32);
    failure[0] = 1;
    failure[1] = static_cast<std::uint8_t>(commandLength);
    std::copy_n(command.begin(), commandLength, failure.begin() + 2);
    failure[18] = static_cast<std::uint8_t>(senseLength);
    std::copy_n(sense.begin(), senseLength, failure.begin() + 19);
    return Set(kExceptionCommand, message);
}

std::string NameClashRecord::IsoName() const {
    const auto* begin = reinterpret_cast<const char*>(name.data());
    // The bound matters when the receiver filled the whole buffer and left no terminator.
    return std::string(begin, strnlen(begin, kNameBytes));
}

std::u16string NameClashRecord::JolietName() const {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < kNameBytes; i += 2) {
        char16_t c;
        std::memcpy(&c, name.data() + i, sizeof c);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

void NameClashRecord::SetIsoName(std::string_view text) {
    name.fill(0);
    std::memcpy(name.data(), text.data(), std::min(text.size(), kNameBytes - 1));
}

void NameClashRecord::SetJolietName(std::u16string_view text) {
    name.fill(0);
    // At most 267 units, so the last one stays zero and ends the name.
    const std::size_t count = std::min(text.size(), kNameBytes / 2 - 1);
    std::memcpy(name.data(), text.data(), count * sizeof(char16_t));
}

std::int32_t BurnKit::IsAudioFileSupported(std::string_view file) const {
    return FindCdAudio(std::filesystem::path(file)) ? kExceptionNone : kExceptionNotSupported;
}

std::int32_t BurnKit::GetAudioFileStreamSize(std::string_view file, std::uint64_t& bytes,
                                             KitError& error) const {
    const auto audio = FindCdAudio(std::filesystem::path(file));
    // The caller's bytes value is left unchanged on this path.
    if (!audio) return error.Set(kExceptionNotSupported, "Not CD audio: " + std::string(file));
    bytes = audio->bytes;
    return kExceptionNone;
}

}  // namespace brisquel::burnkit

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "jobmanager/shared/UpdateSignature.h"
#include "jobmanager/shared/UpdateVersion.h"

// The update server's files: the version reply (compared both ways with a fixed version and
// with itself) and the detached signature file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string text = brisquel::appshared::VersionTextFromReply(bytes);
    if (text.size() > 4096) __builtin_trap();
    const int forward = brisquel::appshared::CompareVersions(text, "2.0.2.0");
    const int backward = brisquel::appshared::CompareVersions("2.0.2.0", text);
    if (forward == -21) {
        if (backward != -22) __builtin_trap();
    } else if (forward != -backward || brisquel::appshared::CompareVersions(text, text) != 0) {
        __builtin_trap();
    }
    const auto signature = brisquel::appshared::ParseSignatureFile(bytes);
    if (signature && size != 64 && size < 88) __builtin_trap();
    brisquel::appshared::ParsePublicKey(text);
    return 0;
}

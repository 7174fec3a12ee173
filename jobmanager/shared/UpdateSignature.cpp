/*
 * Parses keys and signatures and verifies an installer against them with OpenSSL. The installer is
 * hashed in blocks from its descriptor, the digest is joined to the version text, and the Ed25519
 * check runs over that short message. Parsers return nothing on malformed input, so a caller holds
 * either a complete value or none.
 */
#include "jobmanager/shared/UpdateSignature.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace brisquel::appshared {
namespace {

// Maps a character to its 6-bit value; '=' gives -1 like other foreign characters, so padding is
// accepted only where the caller strips it.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict Base64 of exactly 64 bytes: 86 characters and "==".
std::optional<UpdateSignatureBytes> DecodeBase64Signature(std::string_view text) {
    if (text.size() != 88 || text.substr(86) != "==") return std::nullopt;
    UpdateSignatureBytes out{};
    std::size_t written = 0;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char c : text.substr(0, 86)) {
        const int v = Base64Value(c);
        if (v < 0) return std::nullopt;
        // Each character adds 6 bits and a byte leaves as soon as 8 are waiting. "TW" is 19 and
        // 22: 19 * 64 + 22 = 1238 with 12 bits, so 1238 >> 4 = 77 is written and 4 bits wait.
        // Older bits shifted out at the top have already been written. In total 86 characters
        // carry 516 bits, which is 64 bytes and 4 bits over.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            if (written == out.size()) return std::nullopt;
            out[written++] = static_cast<std::uint8_t>((bits >> bitCount) & 0xFF);
        }
    }
    // The last character's unused low bits must be zero (one text per signature).
    if (written != out.size() || (bits & ((1u << bitCount) - 1)) != 0) return std::nullopt;
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lets unique_ptr free the OpenSSL object on every return path.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::string SignedUpdateMessage(std::string_view versionText, const InstallerDigest& digest) {
    std::string message(versionText);
    message += '\n';
    message.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    return message;
}

std::optional<UpdateSignatureBytes> ParseSignatureFile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() == 64) {
        // Base64 text of 64 bytes is 88 characters long, so 64 bytes can only be the raw form.
        UpdateSignatureBytes raw{};
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        return raw;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // "\r\n" is tested first, since removing only the '\n' would leave 89 characters and the
    // decoder wants exactly 88. A second line end is refused for the same reason.
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n'))
        text.remove_suffix(1);
    return DecodeBase64Signature(text);
}

std::optional<UpdatePublicKey> ParsePublicKey(std::string_view hex) {
    UpdatePublicKey key{};
    // The exact length check keeps both indexes of the loop in range.
    if (hex.size() != key.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "9f" gives 9 * 16 + 15 = 159.
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

std::optional<InstallerDigest> DigestOfDescriptor(int fd) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1) return std::nullopt;
    std::vector<char> block(64 * 1024);
    off_t offset = 0;
    for (;;) {
        // A read may return less than a block; the offset advances by what arrived, and an
        // interrupted read is repeated at the same offset.
        const ssize_t got = pread(fd, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        if (EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(got)) != 1)
            return std::nullopt;
        offset += got;
    }
    InstallerDigest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size())
        return std::nullopt;
    return digest;
}

bool VerifyInstaller(int fd, std::string_view versionText, const UpdateSignatureBytes& signature,
                     const UpdatePublicKey& key, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    const std::optional<InstallerDigest> digest = DigestOfDescriptor(fd);
    if (!digest) return fail("the installer could not be read");
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    if (!pkey) return fail("the update key is not a valid Ed25519 public key");
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; OpenSSL offers it only as a
    // one-shot call, so the whole message has to be in memory.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return fail("the signature check could not be set up");
    const std::string message = SignedUpdateMessage(versionText, *digest);
    // The call can return 0 or a negative value on failure, so only 1 counts as verified.
    if (EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        return fail("the installer's signature does not verify");
    return true;
}

}  // namespace brisquel::appshared

/*
 * Derives a repeatable Ed25519 key pair from one byte and signs installers with it, so tests need
 * no stored key. The constructor keeps the seed and the public key; Sign rebuilds the private key
 * from the seed at each call. OpenSSL failures in making the key or the signature are thrown as
 * exceptions.
 */
#include "TestSigner.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace brisquel::test {
namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Pkey PrivateKey(const unsigned char* seed) {
    return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, 32), &EVP_PKEY_free);
}

}  // namespace

TestSigner::TestSigner(unsigned char seedByte) {
    // The byte fills the whole seed, so equal bytes give equal keys and different bytes give
    // unrelated ones.
    std::memset(seed_, seedByte, sizeof(seed_));
    Pkey key = PrivateKey(seed_);
    std::size_t length = publicKey_.size();
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), publicKey_.data(), &length) != 1)
        throw std::runtime_error("test key");
}

std::string TestSigner::PublicKeyHex() const {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : publicKey_) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string TestSigner::Sign(std::string_view version, std::string_view installer) const {
    appshared::InstallerDigest digest{};
    unsigned int digestLength = 0;
    EVP_Digest(installer.data(), installer.size(), digest.data(), &digestLength, EVP_sha512(), nullptr);
    // The signed message is made from the version and the installer's SHA-512 digest, so changing
    // either one invalidates the signature.
    const std::string message = appshared::SignedUpdateMessage(version, digest);
    Pkey key = PrivateKey(seed_);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // Ed25519 hashes internally: OpenSSL wants a null digest here and the message in a single
    // EVP_DigestSign call.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        throw std::runtime_error("test signature");
    return signature;
}

}  // namespace brisquel::test

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brisquel::appshared {

// The update server signs each installer with Ed25519. The signed message binds the offered
// version to the installer's bytes, so that a validly signed older installer cannot be
// offered as a newer one:
//   the version text of "update.txt" as served, one '\n', then the 64-byte SHA-512 digest
//   of the installer ("update.exe").
// The detached signature "update.exe.sig" holds the 64 signature bytes, either raw or as
// Base64 text (one line; a trailing line end is allowed).
using UpdateSignatureBytes = std::array<std::uint8_t, 64>;
using UpdatePublicKey = std::array<std::uint8_t, 32>;
using InstallerDigest = std::array<std::uint8_t, 64>;

// The message that is signed, for a version text and an installer digest.
std::string SignedUpdateMessage(std::string_view versionText, const InstallerDigest& digest);

// The signature in a signature file's bytes; nothing when they are neither form.
std::optional<UpdateSignatureBytes> ParseSignatureFile(std::span<const std::uint8_t> bytes);

// A public key written as 64 hexadecimal digits (either case); nothing otherwise.
std::optional<UpdatePublicKey> ParsePublicKey(std::string_view hex);

// SHA-512 of everything readable from `fd`, read from offset 0 without moving the file
// offset (pread), so the same descriptor can be executed afterwards. Nothing on a read error.
std::optional<InstallerDigest> DigestOfDescriptor(int fd);

// True when `signature` is a valid Ed25519 signature by `key` over
// SignedUpdateMessage(versionText, digest of the file open on fd). On false, `error` says why.
bool VerifyInstaller(int fd, std::string_view versionText, const UpdateSignatureBytes& signature,
                     const UpdatePublicKey& key, std::string* error = nullptr);

}  // namespace brisquel::appshared

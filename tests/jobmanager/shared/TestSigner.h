#pragma once

#include <string>
#include <string_view>

#include "jobmanager/shared/UpdateSignature.h"

namespace brisquel::test {

// An Ed25519 key made from a fixed seed, signing update installers as the server would.
class TestSigner {
public:
    explicit TestSigner(unsigned char seedByte);
    appshared::UpdatePublicKey PublicKey() const { return publicKey_; }
    std::string PublicKeyHex() const;
    // The signature file's bytes (raw) for an installer offered as `version`.
    std::string Sign(std::string_view version, std::string_view installer) const;

private:
    unsigned char seed_[32];
    appshared::UpdatePublicKey publicKey_{};
};

}  // namespace brisquel::test

/*
 * Checks the text handling behind updates: comparing and formatting versions, building the server
 * address, and parsing signatures and public keys. Tables pair inputs with exact results, so they
 * also fix how odd or malformed input is treated. TestSigner supplies a real key for the round
 * trip through hex.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSigner.h"
#include "jobmanager/shared/UpdateServerSettings.h"
#include "jobmanager/shared/UpdateSignature.h"
#include "jobmanager/shared/UpdateVersion.h"

namespace brisquel::appshared {
namespace {

TEST(CompareVersions, Table) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // The results 1, 0 and -1 give the order; -21 rejects the first text and -22 the second, the
    // first being judged first ("a" against "b" gives -21). Empty parts are skipped, so "1..2"
    // equals "1.2", but a text with no number at all is rejected. Missing parts count as zero,
    // more than four are refused, and parts compare as numbers: 18 is above 2.
    const Case cases[] = {
        {"2.0.3", "2.0.2.0", 1},
        {"2.0.2", "2.0.2.0", 0},
        {"2.0.1", "2.0.2.0", -1},
        {"2.0.3\r\n", "2.0.2.0", -21},
        {"2.0.3 ", "2.0.2.0", -21},
        {"1.2.3.4.5", "1.0", -21},
        {"", "1", -21},
        {"...", "1", -21},
        {"1", "x", -22},
        {"1..2", "1.2", 0},
        {".1.2.", "1.2.0.0", 0},
        {"1.2", "1..3", -1},
        {"3", "2.65535.65535.65535", 1},
        {"010", "10", 0},
        {"99999999999999999999", "1", 1},
        {"2.0.18.0", "2.0.2.0", 1},
        {"1.0", "1.2.3.4.5", -22},
        {"a", "b", -21},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(UpdateVersion, FormatAndReply) {
    VersionInfo version;
    version.major = 2;
    version.release = 2;
    EXPECT_EQ(FormatVersion(version), "2.0.2.0");
    // The version text ends at the zero byte, so the '9' after it is dropped.
    const std::vector<std::uint8_t> reply{'2', '.', '1', 0, '9'};
    EXPECT_EQ(VersionTextFromReply(reply), "2.1");
    const std::vector<std::uint8_t> large(5000, '7');
    EXPECT_EQ(VersionTextFromReply(large).size(), 4096u);
    // An empty text counts as digits, so a caller that needs a number must test for emptiness
    // itself.
    EXPECT_TRUE(IsDigits(""));
    EXPECT_FALSE(IsDigits("1a"));
}

TEST(UpdateBaseAddress, HostFormsAndChannel) {
    EXPECT_EQ(UpdateBaseAddress("updates.example.com", "Updates_Trundlebay", "Trundlebay_Corbelwind"),
              "http://updates.example.com/downloads/Software/Updates_Trundlebay/Trundlebay_Corbelwind/");
    // A scheme that is given is kept, and the trailing slash is not doubled.
    EXPECT_EQ(UpdateBaseAddress("https://updates.example.com/", "Updates_Glimmerpad", "G"),
              "https://updates.example.com/downloads/Software/Updates_Glimmerpad/G/");
}

TEST(SignatureFile, RawAndBase64FormsOnly) {
    const std::string raw(64, '\x5a');
    const auto rawBytes = std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    ASSERT_TRUE(ParseSignatureFile(rawBytes));
    EXPECT_EQ((*ParseSignatureFile(rawBytes))[63], 0x5a);
    // 64 bytes of 0x5a in Base64.
    std::string text;
    // 21 groups of 3 bytes make 63, and "Wg==" carries the 64th: 88 characters in all.
    for (int i = 0; i < 21; ++i) text += "Wlpa";
    text += "Wg==";
    for (const std::string& form : {text, text + "\n", text + "\r\n"}) {
        const auto parsed =
            ParseSignatureFile(std::span(reinterpret_cast<const std::uint8_t*>(form.data()), form.size()));
        ASSERT_TRUE(parsed) << form;
        EXPECT_EQ(*parsed, *ParseSignatureFile(rawBytes));
    }
    // "WgA=" would decode to 65 bytes, and "WX==" has nonzero bits left over after its byte. A
    // single line end is accepted, two are not.
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), text.substr(0, 86) + "A=",
                                   text.substr(0, 85) + "X==", text + "\n\n", std::string()}) {
        EXPECT_FALSE(
            ParseSignatureFile(std::span(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size())))
            << bad;
    }
}

TEST(PublicKey, HexForm) {
    EXPECT_TRUE(ParsePublicKey(kBuiltInUpdatePublicKey));
    test::TestSigner signer(7);
    EXPECT_EQ(*ParsePublicKey(signer.PublicKeyHex()), signer.PublicKey());
    // A key is 32 bytes, so exactly 64 hex digits: the first text is one short, the second has the
    // right length but no hex digit.
    EXPECT_FALSE(ParsePublicKey(std::string(63, 'a')));
    EXPECT_FALSE(ParsePublicKey(std::string(64, 'g')));
}

}  // namespace
}  // namespace brisquel::appshared

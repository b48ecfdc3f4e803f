#include "OstrelPlatform/Base64.hpp"
#include "OstrelPlatform/Ed25519.hpp"
#include "TestSupport/TempDir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ostrel::platform {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64Decode, AcceptsOnlyStrictPaddedStandardBase64) {
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"+/+/", "\xfb\xff\xbf"},
        {"Zg", std::nullopt},       // unpadded
        {"Zg=\n", std::nullopt},    // line break
        {"Z g=", std::nullopt},     // space
        {"Zh==", std::nullopt},     // stray bits after the last byte
        {"Zg==Zg==", std::nullopt}, // padding inside
        {"-_-_", std::nullopt},     // URL alphabet
    };
    for (const auto& c : cases) {
        auto decoded = base64Decode(c.text);
        if (c.decoded) {
            ASSERT_TRUE(decoded) << c.text;
            EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.decoded) << c.text;
            EXPECT_EQ(base64Encode(*decoded), c.text);
        } else {
            EXPECT_FALSE(decoded) << c.text;
        }
    }
}

TEST(Ed25519, SignatureHoldsOnlyForItsMessageAndKey) {
    auto key = Ed25519PrivateKey::generate();
    auto message = bytes("release 2");
    auto signature = key.sign(message);
    EXPECT_TRUE(ed25519Verify(key.publicKey(), message, signature));
    EXPECT_FALSE(ed25519Verify(key.publicKey(), bytes("release 3"), signature));
    EXPECT_FALSE(ed25519Verify(Ed25519PrivateKey::generate().publicKey(), message, signature));
    EXPECT_FALSE(ed25519Verify(key.publicKey(), message, std::span(signature).first(63)));
}

TEST(Ed25519, PrivateKeyFileMustBePrivateAndHoldAnEd25519Key) {
    testing::TempDir temp;
    auto key = Ed25519PrivateKey::generate();
    std::string path = temp.write("key.pem", key.pem());
    std::string error;

    ::chmod(path.c_str(), 0644);
    EXPECT_FALSE(Ed25519PrivateKey::readPemFile(path, error));
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;

    ::chmod(path.c_str(), 0600);
    auto read = Ed25519PrivateKey::readPemFile(path, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->publicKey(), key.publicKey());

    std::string other =
        temp.write("other.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    ::chmod(other.c_str(), 0600);
    EXPECT_FALSE(Ed25519PrivateKey::readPemFile(other, error));
    EXPECT_FALSE(Ed25519PrivateKey::readPemFile(temp / "missing.pem", error));
}

} // namespace
} // namespace ostrel::platform

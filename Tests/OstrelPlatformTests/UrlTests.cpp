/*
 * Checks that a file path survives the trip to URL text and back byte for byte, and that malformed
 * text gives no Url. Further tests cover the path operations, whose results here do not depend on
 * the paths existing, and the percent encoders. Those encoders run over all 256 byte values, each
 * against its own set of bytes kept as they are.
 */
#include "OstrelPlatform/Trash.hpp"
#include "OstrelPlatform/Url.hpp"

#include <functional>
#include <gtest/gtest.h>

using ostrel::Url;

TEST(Url, FileTextRoundTripsEveryByte) {
    std::string path = "/tmp/a b/ü/%/#?/";
    path += static_cast<char>(0xFF); // not UTF-8
    Url url = Url::file(path);
    // The two bytes of ü become two escapes, and the path's own % becomes %25, so that decoding
    // cannot take it for the start of an escape.
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b/%C3%BC/%25/%23%3F/%FF");
    auto back = Url::parse(url.absoluteString());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isFile());
    EXPECT_EQ(back->path(), path);
}

TEST(Url, ParseRejectsMalformedText) {
    // An escape needs two hex digits, so %2 at the end and %zz both fail. A scheme cannot begin
    // with a digit, and a file URL naming another host is refused, while localhost is accepted
    // below.
    for (const char* text :
         {"", "/plain/path", "file://host/x", "file:///a%2", "file:///a%zz", "1http://x"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
    auto other = Url::parse("https://example.com/x");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->isFile());
    EXPECT_EQ(other->absoluteString(), "https://example.com/x");
    EXPECT_EQ(Url::parse("file://localhost/etc")->path(), "/etc");
}

TEST(Url, StandardizedIsLexical) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/./b//c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/..", "/"}, {"/", "/"}, {"/a/b/..", "/a"}};
    for (auto& c : cases) {
        EXPECT_EQ(Url::file(c.in).standardized().path(), c.out) << c.in;
    }
}

TEST(Url, ComponentsAndExtensions) {
    Url url = Url::file("/Applications/Tool.APP");
    EXPECT_EQ(url.lastPathComponent(), "Tool.APP");
    EXPECT_EQ(url.pathExtension(), "APP");
    EXPECT_EQ(url.deletingPathExtension().path(), "/Applications/Tool");
    EXPECT_EQ(url.deletingLastPathComponent().path(), "/Applications");
    EXPECT_EQ(Url::file("/").lastPathComponent(), "/");
    EXPECT_EQ(Url::file("/a/.hidden").pathExtension(), "");
    EXPECT_EQ(Url::file("/a/b.tar.gz").pathExtension(), "gz");
    EXPECT_EQ(Url::file("/a").appending("b").appending("c.d").path(), "/a/b/c.d");
    EXPECT_EQ(Url::file("/").appending("b").path(), "/b");
    EXPECT_EQ(Url::file("/x/y").pathComponents(), (std::vector<std::string>{"/", "x", "y"}));
}

// The file URL texts and the Trash's info files keep different sets of bytes as they are; both
// go through the one encoder.
TEST(Url, PercentEncodingKeepsExactlyItsSetOfBytes) {
    const std::string alphanumerics = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    struct Case {
        const char* name;
        std::function<std::string(std::string_view)> encode;
        std::string kept;
    } cases[] = {
        {"percentEncode", [](std::string_view b) { return ostrel::percentEncode(b, "#%"); },
         alphanumerics + "#%"},
        {"percentEncodePath", ostrel::percentEncodePath, alphanumerics + "-._~!$&'()*+,;=:@/"},
        {"encodeTrashInfoPath", ostrel::platform::encodeTrashInfoPath, alphanumerics + "-_.!~*'()/"},
    };
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const auto& c : cases) {
        for (int value = 0; value < 256; ++value) {
            const std::string byte(1, static_cast<char>(value));
            // The search uses a string of length one, so byte 0 is looked for as a real byte; as a
            // C string it would be empty and found in every set.
            const bool kept = c.kept.find(byte) != std::string::npos;
            // For example '/' is 0x2F: percentEncode does not keep it, so hex[2] and hex[15] give
            // %2F, while percentEncodePath leaves it alone.
            const std::string expected = kept ? byte : std::string{'%', hex[value >> 4], hex[value & 0xF]};
            EXPECT_EQ(c.encode(byte), expected) << c.name << " byte " << value;
        }
    }
    EXPECT_EQ(ostrel::percentDecode("%c3%BC%2f"), "\xC3\xBC/"); // digits of either case
}

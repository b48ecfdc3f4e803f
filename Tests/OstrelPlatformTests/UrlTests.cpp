#include "OstrelPlatform/Url.hpp"

#include <gtest/gtest.h>

using ostrel::Url;

TEST(Url, FileTextRoundTripsEveryByte) {
    std::string path = "/tmp/a b/ü/%/#?/";
    path += static_cast<char>(0xFF); // not UTF-8
    Url url = Url::file(path);
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b/%C3%BC/%25/%23%3F/%FF");
    auto back = Url::parse(url.absoluteString());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isFile());
    EXPECT_EQ(back->path(), path);
}

TEST(Url, ParseRejectsMalformedText) {
    for (const char* text : {"", "/plain/path", "file://host/x", "file:///a%2", "file:///a%zz", "1http://x"}) {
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
    } cases[] = {{"/a/./b//c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/..", "/"}, {"/", "/"}, {"/a/b/..", "/a"}};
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

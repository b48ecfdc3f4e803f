/*
 * Feeds hand-written XML and binary property lists to PropertyList::parse and checks the values
 * read or the refusal. Small builders produce the input: xmlDocument wraps a body in the usual
 * header, binaryDocument and listObject assemble raw bytes, and toBinary lets the plist library
 * convert XML, so that one text can be checked in both formats. The later tests turn to input that
 * would exhaust the stack or memory, where the depth, size and sharing limits have to stop the
 * parse with an empty result.
 */
#include "OstrelPlatform/PropertyList.hpp"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <string>
#include <vector>

using ostrel::platform::PropertyInteger;
using ostrel::platform::PropertyList;
using ostrel::platform::PropertyListLimits;

namespace {

// The body goes in unchecked, so a caller can pass cut-off or oddly nested markup on purpose and
// still get a proper header around it.
std::string xmlDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

void appendBigEndian(std::string& out, std::uint64_t value, int width) {
    // The highest byte goes first: 300 with width 4 becomes 00 00 01 2C.
    for (int k = width - 1; k >= 0; --k) {
        out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
    }
}

// A binary property list from encoded objects (references are 4 bytes wide).
std::string binaryDocument(const std::vector<std::string>& objects, std::uint64_t root = 0) {
    std::string out = "bplist00";
    // Each offset is noted before its object is appended, so the first is 8, just past the header.
    // The order of the objects gives them their reference numbers, starting at 0.
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    std::uint64_t table = out.size();
    for (auto offset : offsets) {
        appendBigEndian(out, offset, 4);
    }
    // The trailer has a fixed length of 32 bytes: these six, the two sizes and three 8-byte
    // numbers. Readers find it by counting back from the end, so nothing may follow it.
    out += std::string(6, '\0');
    out.push_back(4); // offset size
    out.push_back(4); // reference size
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, root, 8);
    appendBigEndian(out, table, 8);
    return out;
}

// A list object holding the given references.
std::string listObject(const std::vector<std::uint32_t>& references) {
    std::string out;
    // The low half of the marker byte holds the count up to 14. The value 15 there says that an
    // integer object with the count follows, and 0x12 marks such an integer of four bytes. So
    // listObject({1}) is A1 00 00 00 01, while 15 references already need the long form.
    if (references.size() < 15) {
        out.push_back(static_cast<char>(0xA0 | references.size()));
    } else {
        out.push_back(static_cast<char>(0xAF));
        out.push_back(static_cast<char>(0x12));
        appendBigEndian(out, references.size(), 4);
    }
    for (auto reference : references) {
        appendBigEndian(out, reference, 4);
    }
    return out;
}

// The library's own binary writing of a value read from XML.
std::string toBinary(const std::string& xml) {
    // The node and the byte buffer both belong to the library and have separate release functions,
    // so the bytes are copied into the string before either goes. XML that the library cannot read
    // gives an empty string.
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    if (node == nullptr) {
        return {};
    }
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::string out(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(node);
    return out;
}

std::string nestedXmlLists(int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) {
        body += "<array>";
    }
    for (int i = 0; i < depth; ++i) {
        body += "</array>";
    }
    return xmlDocument(body);
}

int depthOf(const PropertyList& value) {
    // The outermost value counts as 1 and only first elements are followed, so an empty list and a
    // plain text both have depth 1. The loop avoids recursion.
    int depth = 1;
    const PropertyList* current = &value;
    while (current->asArray() != nullptr && !current->asArray()->empty()) {
        current = &current->asArray()->front();
        ++depth;
    }
    return depth;
}

} // namespace

TEST(PropertyList, ReadsEveryKindFromXmlAndBinaryAlike) {
    const std::string xml = xmlDocument("<dict>"
                                        "<key>zeta</key><string>Tool &amp; Co</string>"
                                        "<key>alpha</key><integer>-42</integer>"
                                        "<key>big</key><integer>18446744073709551615</integer>"
                                        "<key>real</key><real>2.5</real>"
                                        "<key>yes</key><true/>"
                                        "<key>data</key><data>AAEC/w==</data>"
                                        "<key>when</key><date>2001-01-01T00:01:40Z</date>"
                                        "<key>list</key><array><string>a</string><dict/></array>"
                                        "</dict>");
    // The same checks run on the XML text and on its binary form, so a difference between the two
    // readers shows up under its own trace name.
    for (const std::string& bytes : {xml, toBinary(xml)}) {
        SCOPED_TRACE(bytes.starts_with("bplist") ? "binary" : "xml");
        auto parsed = PropertyList::parse(bytes);
        ASSERT_TRUE(parsed.has_value());
        const auto* top = parsed->asDictionary();
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->size(), 8u);
        // The order of keys is checked for XML alone, because the binary bytes come from the
        // library's writer.
        if (!bytes.starts_with("bplist")) {
            EXPECT_EQ(top->keyAt(0), "zeta"); // file order, not sorted
            EXPECT_EQ(top->keyAt(1), "alpha");
        }
        EXPECT_EQ(parsed->string("zeta"), "Tool & Co");
        EXPECT_EQ(parsed->value("alpha")->asInt64(), -42);
        EXPECT_EQ(parsed->value("alpha")->asUInt64(), std::nullopt);
        // 18446744073709551615 is 2^64 - 1 and fits only the unsigned type, just as -42 fits only
        // the signed one. The accessor that cannot hold the number returns nothing instead of a
        // wrapped value.
        EXPECT_EQ(parsed->value("big")->asUInt64(), UINT64_MAX);
        EXPECT_EQ(parsed->value("big")->asInt64(), std::nullopt);
        EXPECT_EQ(parsed->value("real")->asReal(), 2.5);
        EXPECT_EQ(parsed->value("yes")->asBoolean(), true);
        EXPECT_EQ(*parsed->value("data")->asData(), (ostrel::platform::PropertyData{0, 1, 2, 255}));
        // Dates count from the start of 2001 in UTC, so one minute and forty seconds later is 100.
        EXPECT_EQ(parsed->value("when")->asDate()->timeIntervalSinceReferenceDate(), 100.0);
        ASSERT_NE(parsed->value("list")->asArray(), nullptr);
        EXPECT_EQ(parsed->value("list")->asArray()->size(), 2u);
        EXPECT_EQ(parsed->string("alpha"), std::nullopt); // wrong kind
        EXPECT_EQ(parsed->string("missing"), std::nullopt);
        EXPECT_EQ(parsed->value("zeta")->value("anything"), nullptr); // not a dictionary
    }
}

// The cases sit on the borders of both types. 9223372036854775807 fits both, one more is 2^63 and
// fits only the unsigned type, and a negative number fits only the signed one. The binary round
// matters because the sign has to survive the library's writing too.
TEST(PropertyList, IntegersKeepTheirSign) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> asSigned;
        std::optional<std::uint64_t> asUnsigned;
    };
    const Case cases[] = {
        {"-1", -1, std::nullopt},
        {"0", 0, 0u},
        {"9223372036854775807", INT64_MAX, static_cast<std::uint64_t>(INT64_MAX)},
        {"9223372036854775808", std::nullopt, std::uint64_t{1} << 63},
        {"-9223372036854775808", INT64_MIN, std::nullopt},
        {"18446744073709551615", std::nullopt, UINT64_MAX},
    };
    for (const auto& c : cases) {
        const std::string xml = xmlDocument(std::string("<integer>") + c.text + "</integer>");
        for (const std::string& bytes : {xml, toBinary(xml)}) {
            SCOPED_TRACE(c.text);
            auto parsed = PropertyList::parse(bytes);
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->asInt64(), c.asSigned);
            EXPECT_EQ(parsed->asUInt64(), c.asUnsigned);
        }
    }
}

TEST(PropertyList, StringListsHoldOnlyTexts) {
    auto parsed = PropertyList::parse(
        xmlDocument("<dict>"
                    "<key>texts</key><array><string>b</string><string>a</string></array>"
                    "<key>mixed</key><array><string>a</string><integer>1</integer></array>"
                    "<key>empty</key><array/>"
                    "<key>one</key><string>a</string>"
                    "</dict>"));
    ASSERT_TRUE(parsed.has_value());
    // The texts keep their file order; "b" stays before "a".
    EXPECT_EQ(parsed->strings("texts"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(parsed->strings("mixed"), std::nullopt);
    // An empty list is a valid list of texts and differs from a missing key, which gives nullopt.
    // A single text is not turned into a list of one.
    EXPECT_EQ(parsed->strings("empty"), std::vector<std::string>{});
    EXPECT_EQ(parsed->strings("one"), std::nullopt);
    EXPECT_EQ(parsed->strings("missing"), std::nullopt);
}

TEST(PropertyList, RepeatedKeyKeepsOnePlaceAndTheLastValue) {
    auto parsed =
        PropertyList::parse(xmlDocument("<dict><key>a</key><string>1</string><key>b</key><string>2</"
                                        "string><key>a</key><string>3</string></dict>"));
    ASSERT_TRUE(parsed.has_value());
    // The second "a" replaces the value in the existing entry, so three pairs in the file leave
    // two keys.
    ASSERT_EQ(parsed->asDictionary()->size(), 2u);
    EXPECT_EQ(parsed->string("a"), "3");
}

TEST(PropertyList, MalformedInputGivesNothing) {
    // Texts with a zero byte are built with an explicit length, since a constructor taking only
    // the pointer would stop at the zero and the case would test something else. In the hand-made
    // dictionaries D1 means one pair, followed by a reference to the key, object 1, and to the
    // value, object 2.
    const std::string cases[] = {
        "",
        "not a property list",
        xmlDocument("<dict><key>a</key>"),
        xmlDocument("<dict><key>a</key><string>x</string>"),
        "<plist><array><string>x</array></plist>",
        "bplist00",
        "bplist00" + std::string(40, '\xff'),
        binaryDocument({listObject({5})}),   // reference past the objects
        binaryDocument({listObject({})}, 1), // root past the objects
        binaryDocument({listObject({0})}),   // a list holding itself
        binaryDocument({listObject({1}), listObject({0})}),
        toBinary(xmlDocument("<array><string>abc</string></array>")).substr(0, 20),
        // Zero characters in texts, which the library would abort on (keys) or cut short.
        binaryDocument(
            {std::string("\xD1\x00\x00\x00\x01\x00\x00\x00\x02", 9), std::string("\x53k\0y", 4), "\x51v"}),
        binaryDocument({std::string("\xD1\x00\x00\x00\x01\x00\x00\x00\x02", 9), "\x51k",
                        std::string("\x62\x00v\x00\x00", 5)}),
        xmlDocument(std::string("<dict><key>k</key><string>a\0b</string></dict>", 45)),
        xmlDocument(std::string("<dict><key>a\0b</key><string>v</string></dict>", 45)),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(PropertyList::parse(bytes).has_value());
    }
    // The same hand-made dictionary with clean texts reads.
    auto clean = PropertyList::parse(binaryDocument(
        {std::string("\xD1\x00\x00\x00\x01\x00\x00\x00\x02", 9), "\x51k", std::string("\x61\x00v", 3)}));
    // This shows that the refusals above come from the zero characters and not from a mistake in
    // the hand-made layout.
    ASSERT_TRUE(clean.has_value());
    EXPECT_EQ(clean->string("k"), "v");
}

TEST(PropertyList, NestingIsBounded) {
    PropertyListLimits limits;
    // The limit is inclusive: 16 nested lists are read and 17 are refused.
    limits.maxDepth = 16;
    auto within = PropertyList::parse(nestedXmlLists(16), limits);
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(depthOf(*within), 16);
    EXPECT_FALSE(PropertyList::parse(nestedXmlLists(17), limits).has_value());

    // Far deeper than any stack would hold, in both formats: refused before the library sees it.
    EXPECT_FALSE(PropertyList::parse(nestedXmlLists(2'000'000)).has_value());
    // Object i refers to object i + 1, so 300,000 small objects form one nested chain, and the
    // last is empty to end it.
    std::vector<std::string> chain;
    for (std::uint32_t i = 0; i < 300'000; ++i) {
        chain.push_back(i + 1 < 300'000 ? listObject({i + 1}) : listObject({}));
    }
    EXPECT_FALSE(PropertyList::parse(binaryDocument(chain)).has_value());
    chain.resize(16);
    // After the cut, object 15 would still refer to the removed object 16, which is refused as
    // malformed. An empty list there gives a valid chain of depth 16.
    chain.back() = listObject({});
    auto binary = PropertyList::parse(binaryDocument(chain), limits);
    ASSERT_TRUE(binary.has_value());
    EXPECT_EQ(depthOf(*binary), 16);
    // Object 16 is added first and object 15 then points to it, so the only thing wrong with this
    // 17-level chain is its depth.
    chain.push_back(listObject({}));
    chain[15] = listObject({16});
    EXPECT_FALSE(PropertyList::parse(binaryDocument(chain), limits).has_value());
}

TEST(PropertyList, XmlNestingHiddenInMarkupStillCounts) {
    // Closing tags inside comments, quoted attributes or character data never lower the count, so
    // a file that hides its depth there is still refused before the library would overflow.
    const std::string openings[] = {"<array><!-- </array> -->", "<array id=\"</array>\">",
                                    "<array><![CDATA[</array>]]>"};
    for (const auto& opening : openings) {
        SCOPED_TRACE(opening);
        std::string body;
        body.reserve(1'500'000 * (opening.size() + 8));
        // With the comment opening, a counter that took the hidden closing tag as real would go up
        // and down by one each round and stay near zero, while the true depth reaches 1,500,000.
        for (int i = 0; i < 1'500'000; ++i) {
            body += opening;
        }
        for (int i = 0; i < 1'500'000; ++i) {
            body += "</array>";
        }
        EXPECT_FALSE(PropertyList::parse(xmlDocument(body)).has_value());
    }
    // A document type with its own entity declarations is refused, although the body is valid. The
    // plain one that xmlDocument writes passes.
    EXPECT_FALSE(
        PropertyList::parse("<!DOCTYPE plist [ <!ENTITY a \"b\"> ]><plist><true/></plist>").has_value());
    // The reverse also holds: something that looks like a tag inside a comment must not raise the
    // depth.
    EXPECT_TRUE(PropertyList::parse(xmlDocument("<array><!-- a <comment> --><true/></array>")).has_value());
    // Long commented-out parts of an ordinary file still read.
    std::string commented = "<dict>";
    // Each of the 500 comments holds opening and closing tags that must be skipped as a whole,
    // with no effect on the nesting or the keys.
    for (int i = 0; i < 500; ++i) {
        commented += "<!-- <key>Old" + std::to_string(i) + "</key><string>x</string> -->";
    }
    commented += "<key>Kept</key><string>yes</string></dict>";
    auto parsed = PropertyList::parse(xmlDocument(commented));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->string("Kept"), "yes");
}

TEST(PropertyList, SharedBinaryValuesCountOncePerUse) {
    // Each list holds the next one twice: 40 objects expand to about 2^40 values.
    std::vector<std::string> objects;
    // The file stays tiny and only 40 levels deep, so neither is the problem. Each level doubles
    // the uses of the next, and a reader that copied values per use would run out of memory.
    for (std::uint32_t i = 0; i < 40; ++i) {
        objects.push_back(i + 1 < 40 ? listObject({i + 1, i + 1}) : listObject({}));
    }
    EXPECT_FALSE(PropertyList::parse(binaryDocument(objects)).has_value());

    // A modest sharing stays readable.
    objects = {listObject({1, 1, 1}), "\x51\x61"}; // a list holding "a" three times
    auto parsed = PropertyList::parse(binaryDocument(objects));
    ASSERT_TRUE(parsed.has_value());
    // Three references to one stored text give three separate elements.
    ASSERT_EQ(parsed->asArray()->size(), 3u);
    EXPECT_EQ(*parsed->asArray()->at(2).asString(), "a");
}

TEST(PropertyList, SizeLimitApplies) {
    PropertyListLimits limits;
    const std::string xml = xmlDocument("<string>abc</string>");
    // The limit is the largest size still accepted, so the exact length passes and one byte less
    // is refused.
    limits.maxBytes = xml.size();
    EXPECT_TRUE(PropertyList::parse(xml, limits).has_value());
    limits.maxBytes = xml.size() - 1;
    EXPECT_FALSE(PropertyList::parse(xml, limits).has_value());
}

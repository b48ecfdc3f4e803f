/*
 * Checks that each ill-formed piece of a text becomes one U+FFFD and that valid text, zero
 * characters included, stays as it is.
 */
#include "OstrelPlatform/Text.hpp"
#include "OstrelPlatform/TextRepair.hpp"

#include <gtest/gtest.h>

using namespace ostrel::platform;

TEST(TextRepair, ReplacesEachIllFormedPart) {
    const std::string r = "\xEF\xBF\xBD";
    // C0 can start no sequence, so it and the byte after it count separately, whereas E2 82 is a
    // proper beginning and counts once. The literal after \xFF is split because "b" would be read
    // as another hex digit.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\x80\x80", r + r},                 // lone continuation bytes
        {"x\xE2\x82", "x" + r},              // a truncated sequence is one part
        {"\xC0\xAF", r + r},                 // an overlong "/"
        {"\xED\xA0\x80", r + r + r},         // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // beyond U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        std::string out = replacingInvalidUtf8(c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(isValidUtf8(out));
    }
}

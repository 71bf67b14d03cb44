/*
 * GoogleTest checks of the URL percent codec: percentEncode under its PercentEncoding options,
 * urlEncode with its keep and UTF-8 switches, urlDecode's handling of escape digits, the
 * pending-events hook, zero bytes and round trips. Cases are arrays of structs looped under
 * SCOPED_TRACE. The hook test installs a global hook and sets it back to nullptr at its end, so
 * later tests run without it.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/UrlCodec.h"

namespace {

using namespace std::string_literals;

// Excludes the space and DEL, so a space is escaped while "%" passes unchanged.
bool isPrintableAscii(unsigned char byte) { return byte > 0x20 && byte < 0x7F; }

struct PercentCase {
    std::string bytes;
    PercentEncoding encoding;
    std::string expected;
};

// With default options no byte passes, so "a/b" escapes every byte with upper-case digits. With
// keepEscapes, "%4" is an incomplete escape, so its "%" becomes %25 and the "4", which no
// predicate passes, becomes %34.
TEST(PercentEncode, EscapesWhatDoesNotPassByteForByte) {
    const PercentCase cases[] = {
        {"", {}, ""},
        {"a/b", {}, "%61%2F%62"},
        {"\x01 \x7F\x80\xFF", {}, "%01%20%7F%80%FF"},
        {"AZaz09-._~", {.passes = isUnreservedUrlByte}, "AZaz09-._~"},
        {"!*'() /%\xD6\xD0", {.passes = isUnreservedUrlByte}, "%21%2A%27%28%29%20%2F%25%D6%D0"},
        {"a b%41\xC9", {.passes = isPrintableAscii}, "a%20b%41%C9"},
        // Escapes the text already holds stay as they are, lower-case digits too;
        // a "%" that starts none is escaped itself.
        {"%41%c9", {.keepEscapes = true}, "%41%c9"},
        {"%4", {.keepEscapes = true}, "%25%34"},
        {"%zz%", {.passes = isUnreservedUrlByte, .keepEscapes = true}, "%25zz%25"},
        {"%%41", {.keepEscapes = true}, "%25%41"},
        {"%41", {.passes = isUnreservedUrlByte}, "%2541"},
        {"a\0b"s, {.passes = isUnreservedUrlByte}, "a"},  // read up to the first zero byte
    };
    for (const PercentCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(percentEncode(c.bytes, c.encoding), c.expected);
    }
}

struct EncodeCase {
    std::string text;
    bool keep;
    bool utf8;
    std::string expected;
};

// keep passes digits, letters and ",-./" but escapes "+:_~@`[{". With utf8 the GBK text is first
// converted to UTF-8, so a two-byte character becomes three escaped bytes.
TEST(UrlEncode, EscapesEveryByteUnlessKept) {
    const EncodeCase cases[] = {
        {"a b", false, false, "%61%20%62"},
        {"a b", true, false, "a%20b"},
        {",-./09AZaz", true, false, ",-./09AZaz"},
        {"+:_~@`[{", true, false, "%2B%3A%5F%7E%40%60%5B%7B"},
        {"\xD6\xD0", false, true, "%E4%B8%AD"},
        {"\xD6\xD0", false, false, "%D6%D0"},
        {"\xD6\xD0", true, false, "%D6%D0"},
        {"\n", false, false, "%0A"},
        {"\x80", false, true, "%E2%82%AC"},  // the euro sign of code page 936
        {"", false, false, ""},
        {"", true, true, ""},
        {"\xFF", true, false, "%FF"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" keep " << c.keep << " utf8 " << c.utf8);
        EXPECT_EQ(urlEncode(c.text, c.keep, c.utf8), c.expected);
    }
}

// The hook takes no arguments, so its count lives in a global, reset at the start of the test.
int gHookCalls = 0;
void countHookCall() { ++gHookCalls; }

// One call per output byte: 2 for "ab", 3 more for the UTF-8 form, none for an empty text and none
// after the hook is cleared.
TEST(UrlEncode, RunsThePendingEventsHookOncePerEncodedByte) {
    gHookCalls = 0;
    setPendingEventsHook(countHookCall);
    urlEncode("ab", true);
    EXPECT_EQ(gHookCalls, 2);
    urlEncode("\xD6\xD0", false, true);  // three UTF-8 bytes
    EXPECT_EQ(gHookCalls, 5);
    urlEncode("");
    EXPECT_EQ(gHookCalls, 5);
    setPendingEventsHook(nullptr);
    urlEncode("ab");
    EXPECT_EQ(gHookCalls, 5);
}

struct DecodeCase {
    std::string text;
    bool utf8;
    std::string expected;
};

// Digits outside 0-9, A-F and a-f count as -2, a missing digit counts as 0, the low byte of 16 *
// first + second is appended, and a zero byte appends nothing. Worked row: "x%4" gives 16 * 4 + 0
// = 0x40. "+" is not turned into a space.
TEST(UrlDecode, TakesTheTwoBytesAfterEveryPercentAsDigits) {
    const DecodeCase cases[] = {
        {"a%41b", false, "aAb"},
        {"%e4%b8%ad", true, "\xD6\xD0"},
        {"%E4%B8%AD", true, "\xD6\xD0"},
        {"%D6%D0", false, "\xD6\xD0"},
        {"a+b", false, "a+b"},
        {"100%", false, "100"},   // both digits missing: 0, nothing appended
        {"x%4", false, "x\x40"},  // second digit missing: 0
        {"%", false, ""},
        {"%00", false, ""},  // a zero byte appends nothing
        {"a%00b", false, "ab"},
        {"%G1", false, "\xE1"},  // 16 * -2 + 1 = -31
        {"%%41", false,
         "\xE4"
         "1"},                   // the second "%" is a digit of value -2
        {"%GG", false, "\xDE"},  // 16 * -2 - 2 = -34
        {"%1G", false, "\x0E"},
        {"%G", false, "\xE0"},  // -2 then a missing digit
        {"%\xD6\xD0", false, "\xDE"},
        {"", false, ""},
        {"", true, ""},
        {"%E4%B8", true, "?"},  // a cut UTF-8 sequence is substituted
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" utf8 " << c.utf8);
        EXPECT_EQ(urlDecode(c.text, c.utf8), c.expected);
        EXPECT_EQ(urlDecode(Text(c.text), c.utf8), c.expected);  // decoded in its own buffer
    }
}

TEST(UrlCodec, StopsAtAZeroByte) {
    EXPECT_EQ(urlEncode("a\0b"s), "%61");
    EXPECT_EQ(urlEncode("a\0b"s, false, true), "%61");
    EXPECT_EQ(urlDecode("a\0%41"s), "a");
}

// Spaces and "%" are escaped on the way out, so decoding restores them; UTF-8 output must be
// decoded with utf8 true to get the GBK bytes back.
TEST(UrlDecode, RoundTripsUrlEncode) {
    const std::string text = "name=\xD6\xD0\xCE\xC4 & 100% \x80";
    EXPECT_EQ(urlDecode(urlEncode(text)), text);
    EXPECT_EQ(urlDecode(urlEncode(text, true)), text);
    EXPECT_EQ(urlDecode(urlEncode(text, false, true), true), text);
}

}  // namespace

/*
 * Tests nameProblem and readNameLines. nameProblem returns empty text for a name that code page
 * 936 can carry. Otherwise it returns a message that quotes the name, with bytes it cannot show
 * written as \xNN, and names the first code point at fault or the first bad byte with its 1-based
 * offset. readNameLines splits the text of a names file into non-blank names, each with its line
 * number.
 */
#include <gtest/gtest.h>

#include "cli/QueryNames.h"

namespace {

// The empty name, full-width letters, the euro sign and TAB all pass.
TEST(QueryNamesTest, NamesThatReachTheServiceUnchangedPass) {
    for (const std::string_view name :
         {"", "vorn", "商标 (测试)", "a?b", "€ 0x80", "ＡＢＣ全角", "tab\there", "·—‘’"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nameProblem(name), "");
    }
}

// Sent through code page 936, these would reach the service as "?" or vanish,
// and it would search for another name.
TEST(QueryNamesTest, RefusedNamesNameTheCharacterAtFault) {
    // Invalid UTF-8 is reported by its lead byte and 1-based offset: in "ok\xC0\xAF" that is byte
    // 3. The same holds for an overlong form, a surrogate, a sequence cut short and a value above
    // U+10FFFF. U+0000 is named without being quoted back.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a😀b", "the name \"a😀b\" holds U+1F600 \"😀\", which code page 936 cannot write"},
        {"한국", "the name \"한국\" holds U+D55C \"한\", which code page 936 cannot write"},
        {"a\u200Bb", "the name \"a\u200Bb\" holds U+200B \"\u200B\", which code page 936 cannot write"},
        {"x\xEF\xBB\xBFy",
         "the name \"x\xEF\xBB\xBFy\" holds U+FEFF \"\xEF\xBB\xBF\", which code page 936 cannot write"},
        {std::string_view("a\0b", 3), "the name \"a\\x00b\" holds U+0000, which code page 936 cannot write"},
        {"a\xFF", "the name \"a\\xFF\" is not valid UTF-8: byte 0xFF at byte 2"},
        {"\x80", "the name \"\\x80\" is not valid UTF-8: byte 0x80 at byte 1"},
        {"ok\xC0\xAF", "the name \"ok\\xC0\\xAF\" is not valid UTF-8: byte 0xC0 at byte 3"},       // overlong "/"
        {"\xED\xA0\x80", "the name \"\\xED\\xA0\\x80\" is not valid UTF-8: byte 0xED at byte 1"},  // surrogate
        {"商\xE6\xA0", "the name \"商\\xE6\\xA0\" is not valid UTF-8: byte 0xE6 at byte 4"},       // cut short
        {"\xF4\x90\x80\x80", "the name \"\\xF4\\x90\\x80\\x80\" is not valid UTF-8: byte 0xF4 at byte 1"},
    };
    for (const auto& [name, problem] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nameProblem(name), problem);
    }
}

TEST(QueryNamesTest, NamesFileLines) {
    const auto lines = readNameLines("\xEF\xBB\xBFvorn\r\n\n  \t\n 商标 \nlast");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].line, 1);
    EXPECT_EQ(lines[0].name, "vorn");
    EXPECT_EQ(lines[1].line, 4);
    EXPECT_EQ(lines[1].name, " 商标 ");
    EXPECT_EQ(lines[2].line, 5);
    EXPECT_EQ(lines[2].name, "last");
    EXPECT_TRUE(readNameLines("").empty());
    EXPECT_TRUE(readNameLines("\n\r\n").empty());
}

}  // namespace

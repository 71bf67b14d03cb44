/*
 * Tests readDetailPage, which takes a fetched detail page and its raw response headers and returns
 * a DetailPage with the encoding it chose, the page as HTML and the text a reader would see. The
 * first test checks which markup reaches the text and how whitespace and entities collapse. The
 * second checks how the encoding is picked from the header or the page and converted. The third
 * checks that broken input still gives text that is empty or ends in a line feed.
 */
#include <gtest/gtest.h>

#include "cli/DetailPage.h"
#include "text/CodePage.h"

namespace {

// Head content (title, style, script), comments and noscript never reach the text. Each table row
// becomes one line with its cells joined by TAB; a heading, paragraph or list item ends a line, br
// breaks one, and inline tags join with no space. Runs of ASCII whitespace and &nbsp; fold to one
// space and are trimmed at the line ends, but the full-width space stays. A trailing empty cell
// adds no TAB ("空\n"), while a leading one does ("\tsecond cell").
TEST(DetailPageTest, TextIsWhatAReaderSees) {
    const std::string page =
        "<!DOCTYPE html><html><head><title>商标详细信息</title><style>h1 { color: red }</style>"
        "<script>var hidden = '<p>no</p>';</script></head>\n<body>\n"
        "<!-- a comment -->\n<h1>Blue   Vorn\n Lake</h1>\n"
        "<table class=\"detail\">\n<tr><th>商标号</th><td>38793636</td></tr>\n"
        "<tr><th>申请人</th><td> A &amp; B&nbsp;&nbsp;有限公司 </td></tr>\n"
        "<tr><th>空</th><td></td></tr>\n<tr><td></td><td>second cell</td></tr></table>\n"
        "<p>one<br>two <b>bold</b><i>italic</i></p><ul><li>item &lt;1&gt;</li></ul>"
        "<div>　full-width space kept</div><noscript>enable scripts</noscript></body></html>";
    // With empty headers and no charset in the page the encoding is reported as utf-8, and the
    // html is returned byte for byte.
    const DetailPage detail = readDetailPage(page, "");
    EXPECT_EQ(detail.encoding, "utf-8");
    EXPECT_EQ(detail.html, page);
    EXPECT_EQ(detail.text,
              "Blue Vorn Lake\n"
              "商标号\t38793636\n"
              "申请人\tA & B 有限公司\n"
              "空\n"
              "\tsecond cell\n"
              "one\n"
              "two bolditalic\n"
              "item <1>\n"
              "　full-width space kept\n");
}

// A page in GBK is printed as UTF-8, whether the header or the page says so;
// the header wins over the page, as in a browser.
TEST(DetailPageTest, EncodingFromTheHeaderElseThePage) {
    // The body is turned into GBK bytes, so each page holds GBK. Names come back lowercased and
    // unquoted ("GBK" gives "gbk", Charset="GB18030" gives "gb18030"), and header keys match in
    // any case. The third case says utf-8 in its meta tag, but the header's GB18030 wins.
    const std::string gbkBody = utf8ToGbk("<p>商标 € 琥珀</p>");
    const struct {
        std::string page;
        std::string headers;
        std::string encoding;
    } cases[] = {
        {"<html><head><meta charset=\"GBK\"></head><body>" + gbkBody + "</body></html>", "", "gbk"},
        {"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head><body>" + gbkBody,
         "Server: x\r\n", "gb2312"},
        {"<html><head><meta charset=\"utf-8\"></head><body>" + gbkBody,
         "Date: x\r\ncontent-type: text/html; Charset=\"GB18030\"\r\n", "gb18030"},
    };
    // For the GBK family, both the text and the whole html come back converted to UTF-8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const DetailPage detail = readDetailPage(c.page, c.headers);
        EXPECT_EQ(detail.encoding, c.encoding);
        EXPECT_EQ(detail.text, "商标 € 琥珀\n");
        EXPECT_EQ(detail.html, gbkToUtf8(c.page));
    }

    // Another encoding the parser knows: the text is read in it, the page passes as it is.
    const std::string latin1 = "<p>caf\xE9</p>";
    // For ISO-8859-1 only the text is converted: the single byte 0xE9 becomes the two-byte UTF-8
    // sequence. The html keeps the raw bytes.
    const DetailPage other = readDetailPage(latin1, "Content-Type: text/html; charset=ISO-8859-1\r\n");
    EXPECT_EQ(other.encoding, "iso-8859-1");
    EXPECT_EQ(other.text, "caf\xC3\xA9\n");
    EXPECT_EQ(other.html, latin1);
}

// The inputs are empty, tagless, unclosed, holding a NUL and bytes that are not UTF-8, 200000 '<'
// characters, and 100000 nested div/span pairs. The header names an encoding the parser cannot
// know. The only demand is text that is empty or ends in LF.
TEST(DetailPageTest, AnyInputGivesText) {
    for (const std::string& page : {std::string(), std::string("not html at all"), std::string("<p>unclosed <b>tags"),
                                    std::string("\xFF\xFE\x00<p>x", 7), std::string(200000, '<'), [] {
                                        std::string deep;
                                        for (int i = 0; i < 100000; ++i) deep += "<div><span>";
                                        return deep + "deep";
                                    }()}) {
        // Only the first 20 bytes go into the trace, which keeps the long inputs readable.
        SCOPED_TRACE(page.substr(0, 20));
        const DetailPage detail = readDetailPage(page, "Content-Type: text/html; charset=no-such-encoding\r\n");
        EXPECT_TRUE(detail.text.empty() || detail.text.back() == '\n');
    }
    // Plain text with no tags is still one line, and it gets its LF.
    EXPECT_EQ(readDetailPage("not html at all", "").text, "not html at all\n");
}

}  // namespace

#pragma once
// A trademark's detail page as text, read with libxml2's HTML parser.

#include <string>
#include <string_view>

struct DetailPage {
    // The page's encoding in lower case: the charset of the response's
    // Content-Type header, else the page's own declaration (a meta element), else
    // "utf-8".
    std::string encoding;
    // The page as UTF-8: as it came when in UTF-8, converted when in GBK, GB2312
    // or GB18030 (through code page 936), as it came in any other encoding.
    std::string html;
    // What a reader of the page sees, UTF-8: no tags, comments, scripts, styles or
    // head; each block (heading, paragraph, table row, list item, line break, ...)
    // on a line of its own, the cells of a table row separated by TAB, every run of
    // white space (the no-break space included) as one space, no blank lines, each
    // line ended by LF. Entities are resolved.
    std::string text;
};

// Reads the page's bytes as they came; responseHeaders are the response's header
// lines (CR LF separated), for the Content-Type charset. Malformed HTML is read
// as a browser would; no input makes it fail. Safe from any thread.
DetailPage readDetailPage(std::string_view page, std::string_view responseHeaders);

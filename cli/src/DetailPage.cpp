/*
 * Turns a fetched detail page into UTF-8 HTML and plain text. readDetailPage takes the encoding
 * from the response's Content-Type charset, then from the page's own declaration, and otherwise
 * uses UTF-8. The GBK family goes through gbkToUtf8 first; other encodings are handed to libxml2
 * by name. TextCollector then walks the parsed tree, writing one line per block element, joining
 * table cells with tabs and collapsing whitespace.
 */
#include "cli/DetailPage.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "text/CodePage.h"

namespace {

// RECOVER keeps whatever tree libxml2 can build from broken markup, and NONET forbids network
// access while parsing.
constexpr int kParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_COMPACT;

// Elements whose content nobody reads on the page.
constexpr std::array<std::string_view, 7> kHiddenElements = {"head",     "script", "style", "noscript",
                                                             "template", "title",  "iframe"};
// Elements that stand on lines of their own.
constexpr std::array<std::string_view, 36> kBlockElements = {
    "address", "article", "aside",    "blockquote", "br",     "caption", "center", "dd",    "div",
    "dl",      "dt",      "fieldset", "figcaption", "figure", "footer",  "form",   "h1",    "h2",
    "h3",      "h4",      "h5",       "h6",         "header", "hr",      "li",     "main",  "nav",
    "ol",      "p",       "pre",      "section",    "table",  "tbody",   "tfoot",  "thead", "tr"};
// Encodings read through code page 936.
constexpr std::array<std::string_view, 9> kGbkEncodings = {"gbk",   "gb2312",      "gb_2312-80", "gb18030", "cp936",
                                                           "x-gbk", "windows-936", "csgb2312",   "euc-cn"};

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    // Only ASCII letters change, so multi-byte UTF-8 text passes through untouched.
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return out;
}

template <std::size_t N>
bool oneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// libxml2 reports conversion faults through its generic error handler, which
// the parse options do not silence; the page is read whatever it holds.
void ignoreLibxmlError(void*, const char*, ...) {}

DocPtr parse(std::string_view page, const char* encoding, int extraOptions = 0) {
    // Installed before each parse so the handler is in place whichever caller parses first.
    xmlSetGenericErrorFunc(nullptr, ignoreLibxmlError);
    // htmlReadMemory takes an int length, so a larger page is cut at INT_MAX bytes.
    const int size = static_cast<int>(std::min<std::size_t>(page.size(), INT_MAX));
    return DocPtr(htmlReadMemory(page.data(), size, nullptr, encoding, kParseOptions | extraOptions));
}

// The charset parameter of the Content-Type header, lower case; empty when none.
std::string headerCharset(std::string_view headers) {
    // Lower-casing once makes both the header name and the charset value compare
    // case-insensitively; lines are split at CRLF.
    const std::string lower = lowerAscii(headers);
    std::size_t line = 0;
    while (line < lower.size()) {
        const std::size_t end = std::min(lower.find("\r\n", line), lower.size());
        const std::string_view header = std::string_view(lower).substr(line, end - line);
        // When the last line has no CRLF this lands past the end and ends the loop.
        line = end + 2;
        if (!header.starts_with("content-type:")) continue;
        const std::size_t at = header.find("charset=");
        // Only the first Content-Type line counts; without a charset there, later lines are not
        // searched.
        if (at == std::string_view::npos) return {};
        std::string_view value = header.substr(at + 8);
        // "content-type: text/html; charset=\"gbk\"; x" is cut at the semicolon to "\"gbk\"", and
        // the quotes are then stripped to give "gbk".
        value = value.substr(0, value.find_first_of("; \t"));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return {};
}

// The page's own declaration, found the way the parser finds it.
std::string declaredEncoding(std::string_view page) {
    // A full parse with no encoding given, so libxml2 applies the page's declaration itself; this
    // is a second parse of the page.
    const DocPtr doc = parse(page, nullptr);
    return doc && doc->encoding ? lowerAscii(reinterpret_cast<const char*>(doc->encoding)) : std::string();
}

class TextCollector {
  public:
    // Visits nodes in document order: enter() on the way down, and leave() once all of a node's
    // children are done, climbing through parents until one has a next sibling. A node whose
    // enter() returns false is left without visiting its children.
    std::string collect(xmlNode* root) {
        // Iterative, so that no depth of nesting can exhaust the stack.
        xmlNode* node = root;
        while (node != nullptr) {
            if (enter(node) && node->children != nullptr) {
                node = node->children;
                continue;
            }
            while (node != nullptr) {
                leave(node);
                // Stops at root even if it has siblings, so only the given subtree is read.
                if (node == root) {
                    node = nullptr;
                } else if (node->next != nullptr) {
                    node = node->next;
                    break;
                } else {
                    node = node->parent;
                }
            }
        }
        endLine();
        return std::move(out_);
    }

  private:
    static std::string_view nameOf(const xmlNode* node) {
        return node->name ? reinterpret_cast<const char*>(node->name) : std::string_view();
    }

    // True when the node's children are to be read.
    bool enter(const xmlNode* node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content) text(reinterpret_cast<const char*>(node->content));
            return false;
        }
        if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE && node->type != XML_HTML_DOCUMENT_NODE)
            return false;
        const std::string name = lowerAscii(nameOf(node));
        // Hidden elements keep their children unread. leave() still runs for them, but none is a
        // block element, so it adds nothing.
        if (oneOf(name, kHiddenElements)) return false;
        // Each row restarts the cell count, so its first cell gets no tab. A cell outside any tr
        // continues the previous count.
        if (name == "tr") cellsInRow_ = 0;
        if (name == "td" || name == "th") {
            // Cells are separated by one tab, and a space pending from the previous cell is
            // dropped so tabs stay bare.
            if (cellsInRow_++ > 0) {
                line_ += '\t';
                pendingSpace_ = false;
            }
        } else if (oneOf(name, kBlockElements)) {
            endLine();
        }
        return true;
    }

    void leave(const xmlNode* node) {
        if (node->type == XML_ELEMENT_NODE && oneOf(lowerAscii(nameOf(node)), kBlockElements)) endLine();
    }

    void text(std::string_view content) {
        for (std::size_t i = 0; i < content.size(); ++i) {
            const char c = content[i];
            const bool noBreakSpace = c == '\xC2' && i + 1 < content.size() && content[i + 1] == '\xA0';
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || noBreakSpace) {
                if (noBreakSpace) ++i;
                // Whitespace and UTF-8 no-break spaces only mark a pending space. It is written
                // before the next visible byte, so runs collapse to one space and none lands at
                // line start, after a tab or at line end.
                pendingSpace_ = !line_.empty() && line_.back() != '\t';
                continue;
            }
            if (pendingSpace_) line_ += ' ';
            pendingSpace_ = false;
            line_ += c;
        }
    }

    void endLine() {
        // Trailing tabs from empty cells are cut, and a line that is empty or all tabs is not
        // written: a row "a", "" gives "a".
        const std::size_t last = line_.find_last_not_of('\t');
        if (last != std::string::npos) out_.append(line_, 0, last + 1).append("\n");
        line_.clear();
        pendingSpace_ = false;
    }

    std::string out_;
    std::string line_;
    bool pendingSpace_ = false;
    int cellsInRow_ = 0;
};

}  // namespace

DetailPage readDetailPage(std::string_view page, std::string_view responseHeaders) {
    DetailPage result;
    result.encoding = headerCharset(responseHeaders);
    if (result.encoding.empty()) result.encoding = declaredEncoding(page);
    // An absent charset and the spelling "utf8" both become "utf-8", which is parsed directly
    // below.
    if (result.encoding.empty() || result.encoding == "utf8") result.encoding = "utf-8";

    DocPtr doc;
    // Names must match exactly after lower-casing.
    if (oneOf(result.encoding, kGbkEncodings)) {
        result.html = gbkToUtf8(page);
    } else {
        result.html = page;
        // libxml2 reads the encodings it knows; an unknown name falls back to its own guess.
        if (result.encoding != "utf-8") doc = parse(page, result.encoding.c_str(), HTML_PARSE_IGNORE_ENC);
    }
    // Reached for UTF-8, for converted GBK text, or when the named parse built no tree. IGNORE_ENC
    // stops a meta charset in the page from overriding the encoding given; for other encodings
    // html keeps the bytes as received.
    if (!doc) doc = parse(result.html, "UTF-8", HTML_PARSE_IGNORE_ENC);
    // Without a tree, text stays empty while html is still returned.
    if (doc) result.text = TextCollector().collect(reinterpret_cast<xmlNode*>(doc.get()));
    return result;
}

#include "cli/QueryNames.h"

#include <cstdio>

#include "Utf8.h"
#include "text/CodePage.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::string hexByte(unsigned char byte) {
    char out[8];
    std::snprintf(out, sizeof out, "\\x%02X", byte);
    return out;
}

std::string codePointName(char32_t c) {
    char out[16];
    std::snprintf(out, sizeof out, "U+%04X", static_cast<unsigned>(c));
    return out;
}

// The name for a message: malformed bytes and control characters as \xHH.
std::string printable(std::string_view name) {
    std::string out;
    for (std::size_t pos = 0; pos < name.size();) {
        const Utf8Char c = readUtf8Char(name, pos);
        if (c.valid && !isControl(c.codePoint)) {
            out.append(name.substr(pos, c.length));
        } else {
            for (std::size_t i = 0; i < c.length; ++i) out += hexByte(static_cast<unsigned char>(name[pos + i]));
        }
        pos += c.length;
    }
    return out;
}

// The query run hands the name to the service through code page 936; a character
// that does not come back unchanged would be searched as another one ("?").
bool survivesCodePage936(std::string_view utf8) { return gbkToUtf8(utf8ToGbk(utf8)) == utf8; }

}  // namespace

std::string nameProblem(std::string_view name) {
    if (survivesCodePage936(name) && name.find('\0') == std::string_view::npos) return {};
    const std::string quoted = "the name \"" + printable(name) + "\"";
    for (std::size_t pos = 0; pos < name.size();) {
        const Utf8Char c = readUtf8Char(name, pos);
        if (!c.valid) {
            return quoted + " is not valid UTF-8: byte 0" + hexByte(static_cast<unsigned char>(name[pos])).substr(1) +
                   " at byte " + std::to_string(pos + 1);
        }
        const std::string_view character = name.substr(pos, c.length);
        if (c.codePoint == 0 || !survivesCodePage936(character)) {
            const std::string shown = isControl(c.codePoint) ? "" : " \"" + std::string(character) + "\"";
            return quoted + " holds " + codePointName(c.codePoint) + shown + ", which code page 936 cannot write";
        }
        pos += c.length;
    }
    // Every character passes alone but not the whole (a combining sequence that
    // the conversion composes): refuse rather than send another name.
    return quoted + " does not survive code page 936 unchanged";
}

std::vector<NameLine> readNameLines(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<NameLine> names;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        names.push_back({lineNumber, std::string(line)});
    }
    return names;
}

#pragma once
// Walking UTF-8 text one character at a time.

#include <cstddef>
#include <filesystem>
#include <string_view>

// One character read from UTF-8 text. A malformed sequence (a stray or missing
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF) is
// one byte long and not valid.
struct Utf8Char {
    char32_t codePoint = 0;  // 0 when not valid
    std::size_t length = 1;  // bytes taken, at least 1
    bool valid = false;
};

// The character starting at text[pos]; pos must be inside the text.
Utf8Char readUtf8Char(std::string_view text, std::size_t pos);

// Columns the character takes on a terminal or in a spreadsheet: 2 for East Asian
// wide and full-width characters, 1 otherwise.
int displayWidth(char32_t codePoint);

// A path from its UTF-8 name, on every platform (a plain char string would be
// read in the system code page on Windows).
std::filesystem::path pathFromUtf8(std::string_view name);

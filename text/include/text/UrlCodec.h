#pragma once
// Percent encoding of text for the wire, and decoding of replies.

#include <string_view>

#include "text/Text.h"

// Which bytes percentEncode writes as they stand.
using PassesUnescaped = bool (*)(unsigned char byte);

struct PercentEncoding {
    // Bytes for which this is true pass as they stand; without it none does.
    PassesUnescaped passes = nullptr;
    // A "%" followed by two hexadecimal digits (either case) passes with its
    // digits: the text already holds that escape. Any other "%" is escaped.
    bool keepEscapes = false;
    // Runs once per byte of the text, after the byte is written.
    void (*afterEachByte)() = nullptr;
};

// The bytes with every byte that does not pass written as "%" and two
// upper-case hexadecimal digits, byte for byte, whatever the code page. Read up
// to the first zero byte; an empty text gives an empty one.
Text percentEncode(std::string_view bytes, const PercentEncoding& encoding);

// A-Z, a-z, 0-9 and "-._~": the bytes a URL carries unescaped anywhere.
bool isUnreservedUrlByte(unsigned char byte);

// "%XX" (upper-case digits) for every byte of the text (of its UTF-8 form when utf8
// is true). With keep, the bytes 0x2C-0x39, A-Z and a-z pass as they are. The
// pending-events hook in place when the call starts runs once per encoded byte.
Text urlEncode(std::string_view text, bool keep = false, bool utf8 = false);

// Every "%" takes the next two bytes as hexadecimal digits whatever they are: a
// non-digit counts -2, a missing byte 0, the low 8 bits of 16*d1+d2 are appended
// and a zero byte appends nothing. With utf8 the decoded bytes go through
// utf8ToGbk.
Text urlDecode(std::string_view text, bool utf8 = false);
// The same, decoding in the given text's own buffer rather than in a copy (a page
// can be tens of megabytes).
Text urlDecode(Text&& text, bool utf8 = false);

// What urlEncode calls once per byte so that the calling thread can handle its
// pending window events. Until the window layer installs one it does nothing.
using PendingEventsHook = void (*)();
void setPendingEventsHook(PendingEventsHook hook);

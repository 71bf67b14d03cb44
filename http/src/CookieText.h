#pragma once
// Text helpers shared by the cookie routines, the cookie store and the request
// routine.

#include <string_view>
#include <vector>

#include "http/CookieStore.h"
#include "text/Text.h"

// Equal byte for byte, ASCII letters compared without regard to case.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// A pair's name: the text before its first "=", without surrounding blanks.
Text pairName(std::string_view pair);

// A name as equalIgnoringCase compares it, for hashing: every byte A-Z folded.
Text comparedName(std::string_view name);

// The pairs writeBrowserCookies stores for a cookie text: every piece at ";" with
// a "=", a non-empty name and a non-empty value.
std::vector<StoredCookie> storablePairs(const Text& cookies);

// Whether a cookie may be kept and sent, as browsers decide it: no control byte
// (0x00 to 0x1F but the tab, and 0x7F) in its name or value, and no more than
// kMaxCookieBytes in both together.
bool acceptableCookie(std::string_view name, std::string_view value);

// The store's cookies as "name=value; name=value".
Text joinCookies(const std::vector<StoredCookie>& cookies);

/*
 * Tests the cookie helpers. hostOfUrl reduces an address to the host used as the store key,
 * mergeCookieStrings combines a base string and an update string in place, and extractDelimited
 * cuts out a piece of text bounded by markers. readBrowserCookies and writeBrowserCookies go
 * through the cookie store inside a temporary data home. The table tests pass copies of each
 * case's in/out arguments, then check both the return value and what the call left in those
 * arguments. The browser tests write under one form of an address and read back under others,
 * showing that every form maps to the same host key.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "http/CookieStore.h"
#include "http/Cookies.h"
#include "testsupport/TempDataHome.h"

namespace {

// One hostOfUrl call. registrableOnly keeps only the last two dot-separated labels, and keepPort
// keeps the ":port" suffix.
struct HostCase {
    Text url;
    bool registrableOnly;
    bool keepPort;
    Text host;
};

TEST(HostOfUrl, CasesTable) {
    const std::vector<HostCase> cases = {
        {"http://Ab.Cd.Ef:8080/a/b", false, false, "ab.cd.ef"},
        {"http://Ab.Cd.Ef:8080/a/b", true, false, "cd.ef"},
        {"http://Ab.Cd.Ef:8080/a/b", false, true, "ab.cd.ef:8080"},
        {"cd.ef/x", false, false, "cd.ef"},
        {"http://h", false, false, "h"},
        {"", false, false, ""},
        {"", true, true, ""},
        {"http://localhost/x", true, false, "localhost"},
        {"http://10.0.0.1/", true, false, "0.1"},
        {"http://127.0.0.1:8080/q", true, false, "0.1"},
        {"https://Secure.Example.com:443/p", false, false, "secure.example.com"},
        // The text between the scheme and the first "/" is taken whole.
        {"http://user:pw@h/", false, false, "user"},
        {"http://h?q=1", false, false, "h?q=1"},
        // The scheme test is case-sensitive, and "http://" anywhere wins over a leading "https://".
        {"HTTP://h/", false, false, "http"},
        {"https://a.b.c/x?u=http://z.y/", false, false, "z.y"},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.url + (c.registrableOnly ? " registrable" : "") + (c.keepPort ? " keepPort" : ""));
        EXPECT_EQ(hostOfUrl(c.url, c.registrableOnly, c.keepPort), c.host);
    }
}

// Both strings are passed by reference. merged is the return value and is also what base holds
// afterwards; updateAfter is what update is rewritten to.
struct MergeCase {
    Text base;
    Text update;
    Text merged;
    Text updateAfter;
};

TEST(MergeCookieStrings, CasesTable) {
    // A non-empty result always ends in ";" and has "; " between pairs. An update value of
    // "deleted" or an empty value removes that name from base but stays in the rewritten update. A
    // value ending in "=" is dropped ("t=abc==" goes), while an "=" inside a value ("a=x=y") is
    // kept. Updated names keep their place in base, and new ones are appended in update order.
    const std::vector<MergeCase> cases = {
        {"sid=1", "sid=2", "sid=2;", "sid=2;"},
        {"", "a=1; b=2; ", "a=1; b=2;", "a=1; b=2;"},
        {"a=1; b=2", "b=deleted", "a=1;", "b=deleted;"},
        {"a=1; b=2", "b=", "a=1;", "b=;"},
        {"  a=1 ", "", "a=1;", ""},
        {"", "", "", ""},
        {"a=x=y", "", "a=x=y;", ""},
        {"t=abc==; u=1", "", "u=1;", ""},
        // Whole names only: a name inside a longer one is a different cookie.
        {"a=1; xb=2;", "b=3", "a=1; xb=2; b=3;", "b=3;"},
        {"PHPSESSID=p; SID=s", "SID=t", "PHPSESSID=p; SID=t;", "SID=t;"},
        // Names compared without their blanks, so a cookie never appears twice.
        {"y=2", "x=1; y=3", "y=3; x=1;", "x=1; y=3;"},
        {"a=1; a=2; b=1", "a=3", "a=3; b=1;", "a=3;"},
        {"a=1", "a=2; a=3", "a=3;", "a=2; a=3;"},
        // Names compare without regard to case.
        {"sid=1", "SID=2", "SID=2;", "SID=2;"},
        // The empty name is a name of its own.
        {"a=1; b=2", "=x", "a=1; b=2; =x;", "=x;"},
        // Pieces of base without "=" stay, those of update are ignored; blank pieces stay empty.
        {"a=1; flag; b=2", "other; c=3", "a=1; flag; b=2; c=3;", "other; c=3;"},
        {"a=1; ; b=2", "", "a=1; ; b=2;", ""},
        // A blank between "=" and ";" survives the drop test and is trimmed afterwards.
        {"a= ; b=1", "", "a=; b=1;", ""},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE("base '" + c.base + "' update '" + c.update + "'");
        Text base = c.base;
        Text update = c.update;
        const Text result = mergeCookieStrings(base, update);
        EXPECT_EQ(result, c.merged);
        // The merged text is also written back into base.
        EXPECT_EQ(base, c.merged);
        // update is normalized as well: trimmed and ended with ";", its pieces without "=" kept.
        EXPECT_EQ(update, c.updateAfter);
    }
}

// One extractDelimited call. position and secondMarker are passed in and also read back
// afterwards; result, positionAfter and secondMarkerAfter are the expected outputs.
struct ExtractCase {
    Text text;
    int position;
    Text marker;
    std::optional<Text> secondMarker;
    Text terminator;
    bool ignoreCase;
    bool includeMarker;
    Text result;
    int positionAfter;
    std::optional<Text> secondMarkerAfter;
};

// Runs each case on copies of position and secondMarker, then checks the returned text and what
// the call left in both.
void expectExtracts(const std::vector<ExtractCase>& cases) {
    for (const ExtractCase& c : cases) {
        SCOPED_TRACE("text '" + c.text + "' marker '" + c.marker + "' from " + std::to_string(c.position));
        int position = c.position;
        std::optional<Text> secondMarker = c.secondMarker;
        EXPECT_EQ(
            extractDelimited(c.text, position, c.marker, secondMarker, c.terminator, c.ignoreCase, c.includeMarker),
            c.result);
        EXPECT_EQ(position, c.positionAfter);
        EXPECT_EQ(secondMarker, c.secondMarkerAfter);
    }
}

TEST(ExtractDelimited, CasesTable) {
    // positionAfter is one more than the index where the returned text begins, and -1 when nothing
    // is found. "sid=x" starts at index 5, giving 6; without the marker, "=x" starts at 8, giving
    // 9. When the marker is found, an empty secondMarker is filled with the marker; when the
    // marker is missing, it stays empty. Text runs up to the terminator, and from the marker or
    // from just after the second marker.
    const std::vector<ExtractCase> cases = {
        {"a=1; sid=x; b", 0, "sid", std::nullopt, ";", true, true, "sid=x", 6, "sid"},
        {"a=1; SID=x", 0, "sid", std::nullopt, ";", true, true, "SID=x", 6, "sid"},
        {"a=1; SID=x", 0, "sid", std::nullopt, ";", false, true, "", -1, std::nullopt},
        {"a=1; sid=xyz", 1, "sid", std::nullopt, ";", true, true, "sid=xyz", 6, "sid"},
        {"sid=1; sid=2;", 3, "sid", std::nullopt, ";", true, true, "sid=2", 8, "sid"},
        {"a=1; sid=x", 0, "sid", std::nullopt, ";", true, false, "=x", 9, "sid"},
        {"k: v=1; rest", 0, "k", "v=", ";", true, false, "1", 6, "v="},
        {"k: v=1; rest", 0, "k", "v=", ";", true, true, "k: v=1", 1, "v="},
        {"k: x", 0, "k", "v=", ";", true, true, "", -1, "v="},
        {"none here", 0, "sid", std::nullopt, ";", true, true, "", -1, std::nullopt},
    };
    expectExtracts(cases);
}

// ignoreCase once folded the case of all three searches; only the marker's
// follows it, the second marker and the terminator must match byte for byte.
TEST(ExtractDelimited, OnlyTheMarkerIgnoresCase) {
    const std::vector<ExtractCase> cases = {
        {"K: V=1; v=2; rest", 0, "k", "v=", ";", true, false, "2", 11, "v="},
        {"k: V=1", 0, "k", "v=", ";", true, true, "", -1, "v="},
        {"sid=aXb x", 0, "SID", std::nullopt, "x", true, true, "sid=aXb ", 1, "SID"},
        {"sid=1X", 0, "SID", std::nullopt, "x", true, true, "sid=1X", 1, "SID"},
    };
    expectExtracts(cases);
}

// A fresh data home per test, and the store path lies under it, so each test starts with an empty
// store.
class BrowserCookies : public ::testing::Test {
  protected:
    TempDataHome dataHome_;
};

TEST_F(BrowserCookies, ReadsWhatWasWrittenUnderAnyFormOfTheAddress) {
    // Written under a full URL with a path but stored under x.example.com, so the scheme, case,
    // port and path of a later read address make no difference.
    writeBrowserCookies("http://x.example.com/path", "a=1; sid=xyz; b=2");
    for (const char* address : {"x.example.com", "http://x.example.com", "https://X.Example.com/other",
                                "https://x.example.com:8443/", "http://x.example.com:8080/"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(readBrowserCookies(address), "a=1; sid=xyz; b=2");
    }
    // A parent domain is a different key, and an empty address reads nothing.
    EXPECT_EQ(readBrowserCookies("example.com"), "");
    EXPECT_EQ(readBrowserCookies(""), "");
    // The scheme test is case-sensitive: this is the host "https".
    EXPECT_EQ(readBrowserCookies("HTTPS://x.example.com/"), "");
}

TEST_F(BrowserCookies, LooksUpOneCookieAsPlainText) {
    writeBrowserCookies("h.example", "a=1; sid=xyz; b=2");
    // With a name, one value comes back as plain text. The name is matched ignoring case, and a
    // missing name gives "".
    const std::vector<std::pair<Text, Text>> cases = {
        {"sid", "xyz"},
        {"SID", "xyz"},
        {"b", "2"},
        {"a", "1"},
        {"missing", ""},
        // The name is found as plain text, even inside a longer name.
        {"id", "xyz"},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readBrowserCookies("h.example", name), value);
    }
}

TEST_F(BrowserCookies, WritesEveryPairWithAValue) {
    // Pairs with no "=" ("c"), an empty value ("d=") or an empty name ("=e") are not stored.
    // "f=g=" is stored with the value "g", and "g==v" is split at the first "=", giving the value
    // "=v". The uppercase host is stored as h.example.
    writeBrowserCookies("https://H.example/", "a=1; b=x=y; c; d=; =e; f=g=; g==v");
    const std::vector<StoredCookie> expected = {{"a", "1"}, {"b", "x=y"}, {"f", "g"}, {"g", "=v"}};
    EXPECT_EQ(storedCookies("h.example"), expected);
    EXPECT_EQ(readBrowserCookies("h.example"), "a=1; b=x=y; f=g; g==v");
}

TEST_F(BrowserCookies, KeepsFarMoreThanAKilobyte) {
    Text cookies;
    // Each pair is 9 + 1 + 5 + 80 + 2 = 97 bytes, so 50 pairs make 4850 bytes, and 4848 once the
    // final "; " is cut.
    for (int i = 250; i < 300; ++i) cookies += "cookie" + std::to_string(i) + "=value" + std::string(80, 'v') + "; ";
    writeBrowserCookies("many.example", cookies);
    Text expected = cookies;
    // Reads join pairs with "; " and leave no trailing separator, so the final "; " of the written
    // text is removed before comparing.
    expected.resize(expected.size() - 2);
    EXPECT_GT(expected.size(), 1024u * 4);
    EXPECT_EQ(readBrowserCookies("many.example"), expected);
    EXPECT_EQ(readBrowserCookies("many.example", "cookie299"), "value" + std::string(80, 'v'));
}

TEST_F(BrowserCookies, UpdatesKeepTheirPlaceAndNamesAreStoredTrimmed) {
    writeBrowserCookies("h.example", "a=1; b=2; c=3");
    // b keeps its second place with its new value and d is appended; the leading blanks of " b"
    // and "  d" are trimmed.
    writeBrowserCookies("h.example", " b=20;  d=4");
    EXPECT_EQ(readBrowserCookies("h.example"), "a=1; b=20; c=3; d=4");
}

}  // namespace

#pragma once
// The per-user cookie store: one SQLite database per user at
// $XDG_DATA_HOME/trademark-search/cookies.sqlite (~/.local/share/... when
// XDG_DATA_HOME is unset or not absolute; on Windows under %LOCALAPPDATA%
// instead). Its folder is created with owner-only
// permissions, and the file too, when the store creates them; the permissions of
// a folder or file the user already has are left as they are. A store that can
// be read but not written is still read; writes to it fail.
//
// Cookies are keyed by (host, name) and kept until removed, with no expiry. A
// cookie with a control byte (0x00 to 0x1F but the tab, and 0x7F) in its name or
// value, or with more than kMaxCookieBytes in name and value together, is
// neither stored nor read. At most kMaxCookiesPerHost are kept per host: storing
// more removes the ones set longest ago.
//
// The request routine (http/Fetch.h) reads and writes the store under the
// registrable host of its URL: hostOfUrl(url, true) from http/Cookies.h, e.g.
// "example.com" for "http://www.example.com/x". To share cookies with a browser
// view, use that same host:
//   - before the view navigates, copy storedCookies(host) into the view;
//   - when the view receives a cookie for the service, call storeCookie(host,
//     name, value), or removeStoredCookie(host, name) when it is deleted.
//
// Hosts are matched lower-cased, without surrounding blanks and without leading
// dots (".example.com" is "example.com"). Names are matched exactly, without
// surrounding blanks. Names and values are the cookie's bytes as they travel on
// the wire.
//
// Every call is one transaction on a connection owned by the calling thread, so
// the functions may be called from any thread, and several threads and processes
// may use the store at once without losing each other's writes (a name written
// last wins). A store that cannot be opened reads as empty and ignores writes;
// the functions never throw.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "text/Text.h"

inline constexpr std::size_t kMaxCookieBytes = 4096;
inline constexpr int kMaxCookiesPerHost = 50;

struct StoredCookie {
    Text name;
    Text value;
    bool operator==(const StoredCookie&) const = default;
};

// The cookies stored for host, in the order they were first stored; empty when
// there are none or the store cannot be read.
std::vector<StoredCookie> storedCookies(const Text& host);

// Stores one cookie (replacing the value of a stored one of the same name).
// False, storing nothing, for an empty host or name, a cookie the store does not
// keep (see above) or when the store could not be written.
bool storeCookie(const Text& host, const Text& name, const Text& value);

// Removes one cookie; removing a cookie that is not stored succeeds. False when
// the store could not be written.
bool removeStoredCookie(const Text& host, const Text& name);

// Stores and removes cookies on a thread of its own, one after another in the
// order they were handed over, so that the caller never waits for the store
// (another process may hold it for seconds). For the UI thread. The calls may
// come from any thread.
class CookieStoreWriter {
  public:
    CookieStoreWriter();
    // Carries out the writes still pending, then ends its thread.
    ~CookieStoreWriter();
    CookieStoreWriter(const CookieStoreWriter&) = delete;
    CookieStoreWriter& operator=(const CookieStoreWriter&) = delete;

    // storeCookie and removeStoredCookie above, later.
    void store(const Text& host, const Text& name, const Text& value);
    void remove(const Text& host, const Text& name);

    // Waits until every write handed over before the call is done.
    void waitUntilWritten();

  private:
    struct Queue;
    std::unique_ptr<Queue> queue_;
    std::jthread thread_;
};

// Where the store lives for the current environment (XDG_DATA_HOME, HOME; on
// Windows the local application data folder); empty when there is no such folder.
std::filesystem::path cookieStorePath();

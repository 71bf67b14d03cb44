#pragma once
// The proxy the user configured in the environment, as the request routine
// (http/Fetch.h) follows it, for anything else that must go the same way (the
// browser view).
//
// The variables are read as libcurl reads them: for an http URL http_proxy (the
// upper-case form is ignored for http), for an https URL https_proxy or
// HTTPS_PROXY; else all_proxy or ALL_PROXY; an empty variable counts as unset.
// no_proxy (else NO_PROXY) lists hosts reached directly, separated by commas or
// blanks: "*" alone for every host, a name for that host and the hosts under it
// (a leading dot is ignored), an IP address, an IPv4 address with "/bits" for a
// network. Loopback hosts (localhost and names under it, 127.0.0.0/8, ::1) are
// always reached directly. Texts are ASCII; nothing here fails.
//
// Any thread may call these, also at once. They read the environment at each
// call, so nothing may change it meanwhile (set it before starting threads).

#include "text/Text.h"

// The list the request routine hands libcurl as its no-proxy list: the
// environment's own list followed by the loopback hosts, or "*" when the
// environment lists "*".
Text noProxyHosts();

// The proxy a request to url goes through as "scheme://[user[:password]@]host:port"
// (scheme as the variable gives it, "http" when it gives none; when it gives no
// port, 443 for an https proxy and 1080 for others, as libcurl assumes), or
// empty when the request goes directly.
// Only http and https URLs use a proxy.
Text environmentProxyFor(const Text& url);

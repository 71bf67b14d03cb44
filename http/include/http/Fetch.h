#pragma once
// One synchronous HTTP request, kept in step with the per-user cookie store.
//
// Threads: fetchBytes and fetchText may be called from any thread, by several
// threads at once; each call blocks its thread until the request has ended. A
// call's FetchParams are its own until it returns (it writes their fields), and
// its cancel token must outlive it; the token may be cancelled from any thread.
// What calls share, the cookie store and the connections kept open for reuse, is
// guarded inside the routine.

#include <chrono>
#include <optional>
#include <string>

#include "cancel/CancelToken.h"
#include "text/Text.h"

// How a request ended. A request that got a complete response has failure none
// and the final response's status code, whatever that status is; any other end
// has a failure, status 0 and libcurl's own error text.
struct FetchOutcome {
    enum class Failure {
        none,              // a complete response arrived
        refused,           // the connection was refused
        unresolved,        // the host (or the proxy) name could not be resolved
        timedOut,          // a phase of the request ran past its time-out
        deadlineExceeded,  // the request as a whole ran past the caller's deadline
        reset,             // the connection was reset or closed before the reply was complete
        tooLarge,          // the reply was larger than the request routine reads
        malformed,         // the reply was not HTTP
        cancelled,         // the caller's work was cancelled
        invalidRequest,    // the URL or the method cannot make a request
        other,             // any other failure of the transfer
    };
    Failure failure = Failure::other;
    int httpStatus = 0;
    std::string errorText;  // ASCII, empty when failure is none

    bool responded() const { return failure == Failure::none; }
};

// The eleven parameters of a request. Fields the caller leaves at their defaults
// act as omitted; the fields marked "rewritten" or "written" hold the routine's
// output afterwards, as the caller's variables would.
struct FetchParams {
    Text url;              // target; also the default Referer and the cookie host
    Text method;           // rewritten: upper-cased, "GET" when empty
    Text body;             // text body, sent when bodyBytes is empty
    Text cookies;          // in: cookies to send; rewritten: the merged text written to the store
    Text responseCookies;  // written: name=value of every Set-Cookie line, closed with ";"
    Text headers;          // CR LF separated lines; rewritten: the default block when empty
    Text redirectTarget;   // rewritten: the Location value, else the response header text
    bool noRedirect = false;
    int timeoutSeconds = 0;  // -1 none, >= 1 seconds, otherwise 15000 ms
    Text responseHeaders;    // written: header text of the final response
    ByteSet bodyBytes;       // byte body, sent instead of body when not empty
    FetchOutcome outcome;    // written: how the request ended
    // When set, the request ends by then as failed (deadlineExceeded), however
    // steadily its bytes move; a deadline already past fails it at once.
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Performs the request; returns the response body (empty on any failure). A
// cancelled token (the given one, else the thread's current one) stops the
// transfer promptly and the call returns as failed.
//
// The cookies stored for the URL's registrable host (hostOfUrl(url, true)) are
// merged with params.cookies and sent as "Cookie" when not empty; the response's
// cookies are merged in and written back, and a cookie the response deletes
// (empty value or "deleted") is removed from the store. headers: each line
// "Name: value" is sent as "Name: value" (everything after the first colon, its
// leading blanks dropped); a later line of the same name replaces an earlier one;
// a line with nothing after its colon ("X-Empty:"), a name that is not an HTTP
// token or a value with CR or LF is not sent. Besides these only Host and
// Content-Length go out. URL bytes that a request line cannot carry (controls,
// blanks, 0x7F and above) are sent as %XX of the byte. Redirects are followed
// (at most 10) unless noRedirect. The time-out bounds each phase (resolving,
// connecting, sending, receiving): the request fails (timedOut) once nothing
// moved for that long, counted from the last phase completed or the last byte
// sent or received, so a slow reply that keeps bytes coming is not cut.
// responseHeaders holds the header lines of the final response without its
// status line, each closed by CR LF. Any failure (refused, time-out, reset,
// malformed reply, a body over 64 MiB, cancellation) gives an empty body and
// empty responseHeaders.
//
// Cookies: a response cookie whose name or value holds a control byte, or whose
// name and value together exceed 4096 bytes, is ignored, as browsers do; the
// store keeps at most 50 cookies per host (http/CookieStore.h).
//
// Proxies come from the environment as http/Proxy.h describes; loopback hosts
// are always reached directly. Connections are kept open and reused by later
// requests of the process, from any thread, where the server allows it.
ByteSet fetchBytes(FetchParams& params, const CancelToken* cancel = nullptr);

// fetchBytes, with the body cut before its first zero byte.
Text fetchText(FetchParams& params, const CancelToken* cancel = nullptr);

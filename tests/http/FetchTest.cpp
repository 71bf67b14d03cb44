/*
 * Tests fetchText and fetchBytes against local servers. RawHttpServer records each raw request and
 * answers with scripted bytes, LoopbackServer serves routed handlers, and ForwardingProxy maps
 * host names to local ports. A FetchParams carries the request in and is rewritten on the way out:
 * the method is upper-cased, default headers and merged cookies are filled in, and the response
 * headers, reply cookies, redirect target and outcome are set. Each test has its own data home, so
 * the cookie store that a fetch merges before sending and updates after the reply starts empty.
 * The later tests provoke stalls, resets, oversized replies, deadlines and cancellation, and check
 * the Failure kind each one gives.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/CookieStore.h"
#include "http/Cookies.h"
#include "http/Fetch.h"
#include "testsupport/ForwardingProxy.h"
#include "testsupport/LoopbackServer.h"
#include "testsupport/RawHttpServer.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempDataHome.h"

namespace {

using Lines = std::vector<std::string>;

const Text kDefaultTail =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; "
    "Trident/5.0)\r\nContent-Type: application/x-www-form-urlencoded";

// Cookies of a loopback URL live under its registrable host: "0.1" for 127.0.0.1.
const Text kLoopbackCookieHost = "0.1";

// The Host line for the server's loopback port; it is always the first header line sent.
std::string hostLine(const RawHttpServer& server) { return "Host: 127.0.0.1:" + std::to_string(server.port()); }

// The default headers in the order they are sent after Host; Referer repeats the request URL.
Lines defaultHeaderLines(const std::string& url) {
    return {"Referer: " + url, "Accept: */*", "Accept-Language: zh-cn",
            "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)",
            "Content-Type: application/x-www-form-urlencoded"};
}

Lines concatLines(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Each test gets its own data home, so stored cookies never carry over between tests.
class Fetch : public ::testing::Test {
  protected:
    TempDataHome dataHome_;
};

TEST_F(Fetch, PostWithDefaultHeadersSendsExactlyTheDefaultBlock) {
    RawHttpServer server(RawReply::echo);
    FetchParams params;
    params.url = server.url("/query/index.php?m=&c=base_query&a=base_query");
    params.method = "post";
    params.body = "brand_name=%E5%A4%A7&type=9";
    const Text reply = fetchText(params);

    ASSERT_EQ(server.requests().size(), 1u);
    const RawRequest request = server.requests()[0];
    EXPECT_EQ(request.requestLine(), "POST /query/index.php?m=&c=base_query&a=base_query HTTP/1.1");
    // Content-Length 27 is the byte count of the percent-encoded body.
    EXPECT_EQ(request.headerLines(),
              concatLines(concatLines({hostLine(server)}, defaultHeaderLines(params.url)), {"Content-Length: 27"}));
    EXPECT_EQ(request.body, "brand_name=%E5%A4%A7&type=9");
    // The echo reply is the raw request itself, so the returned text is the head followed by the
    // body.
    EXPECT_EQ(reply, request.head + request.body);

    // params is rewritten: "post" becomes "POST", headers gets the default block led by Referer,
    // and cookies stays empty because the store held none.
    EXPECT_EQ(params.method, "POST");
    EXPECT_EQ(params.headers, "Referer: " + params.url + kDefaultTail);
    EXPECT_EQ(params.cookies, "");
}

TEST_F(Fetch, LargeBodyGoesOutWithoutAnExpectHandshake) {
    RawHttpServer server(RawReply::echo);
    FetchParams params;
    params.url = server.url("/big");
    params.method = "POST";
    // 2 << 20 is 2097152 bytes. Even at this size no Expect line appears among the sent headers.
    params.body = std::string(2 << 20, 'b');
    fetchBytes(params);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(
        server.requests()[0].headerLines(),
        concatLines(concatLines({hostLine(server)}, defaultHeaderLines(params.url)), {"Content-Length: 2097152"}));
    EXPECT_EQ(server.requests()[0].body, params.body);
}

// Content-Type goes out even on a GET with no body.
TEST_F(Fetch, EmptyMethodBecomesGetAndStillSendsTheContentType) {
    RawHttpServer server(RawReply::echo);
    FetchParams params;
    params.url = server.url("/page");
    fetchText(params);

    EXPECT_EQ(params.method, "GET");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine(), "GET /page HTTP/1.1");
    EXPECT_EQ(server.requests()[0].headerLines(), concatLines({hostLine(server)}, defaultHeaderLines(params.url)));
    EXPECT_EQ(server.requests()[0].body, "");
}

TEST_F(Fetch, CallersHeaderLinesAreSentAsTheyStand) {
    struct Case {
        Text headers;
        Lines sent;  // after the Host line
    };
    // Each caller line is split at its first colon. Lines without a colon, with an empty value,
    // with a blank in the name, or with a bare LF inside are dropped. "X-Tight:v" gains a blank
    // after the colon. Once the caller supplies headers, neither Referer nor any of the default
    // headers is sent.
    const std::vector<Case> cases = {
        {"X-Test: 1", {"X-Test: 1"}},
        {"no colon at all", {}},
        {"Referer: http://h:8080/p", {"Referer: http://h:8080/p"}},
        {"X-A: 1\r\nnot a header\r\nX-B: a:b:c\r\n", {"X-A: 1", "X-B: a:b:c"}},
        {"X-Tight:v", {"X-Tight: v"}},
        // A colon at the very end of a line is lost.
        {"X-Colon: v:", {"X-Colon: v"}},
        // A header without a value is not sent.
        {"X-Empty:\r\nX-Blank: \r\nX-Kept: 1", {"X-Kept: 1"}},
        // A later header of the same name replaces the earlier one.
        {"X-Twice: 1\r\nx-twice: 2", {"X-Twice: 2"}},
        // Lines that cannot go out as one header line are refused.
        {"Bad Name: 1\r\nX-Lf: a\nInjected: 1\r\nX-Ok: 1", {"X-Ok: 1"}},
        // The caller's own Accept and Content-Type replace nothing of libcurl's.
        {"Accept: text/html\r\nContent-Type: text/plain", {"Accept: text/html", "Content-Type: text/plain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        RawHttpServer server(RawReply::echo);
        FetchParams params;
        params.url = server.url("/h");
        params.headers = c.headers;
        fetchText(params);
        // Caller-given headers are not rewritten, unlike the default case, where params.headers is
        // filled in.
        EXPECT_EQ(params.headers, c.headers);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].headerLines(), concatLines({hostLine(server)}, c.sent));
    }
}

TEST_F(Fetch, UrlBytesOutsideTheSafeSetAreSentPercentEncoded) {
    RawHttpServer server(RawReply::echo);
    FetchParams params;
    // The path carries raw high bytes and a space. The request line shows them percent-encoded and
    // leaves the existing %41 as it is, while Referer keeps the URL unencoded.
    const std::string path = "/q?n=\xC9\xCC\xB1\xEA a&b=%41";
    params.url = server.url(path);
    fetchText(params);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine(), "GET /q?n=%C9%CC%B1%EA%20a&b=%41 HTTP/1.1");
    EXPECT_EQ(server.requests()[0].header("Referer"), params.url);
}

TEST_F(Fetch, BodyBytesGoBeforeTheTextBody) {
    RawHttpServer server(RawReply::echo);
    FetchParams params;
    params.url = server.url("/b");
    params.method = "PUT";
    params.body = "text body";
    // bodyBytes takes precedence over body: the first request carries only the three bytes, zero
    // byte included. After they are cleared, the text body goes out.
    params.bodyBytes = {0x01, 0x00, 0x02};
    fetchBytes(params);
    params.bodyBytes.clear();
    fetchBytes(params);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine(), "PUT /b HTTP/1.1");
    EXPECT_EQ(requests[0].body, std::string("\x01\x00\x02", 3));
    EXPECT_EQ(requests[1].body, "text body");
}

TEST_F(Fetch, CookieHeaderMergesTheStoreWithTheCallersCookies) {
    RawHttpServer server(RawReply::echo);
    ASSERT_TRUE(storeCookie(kLoopbackCookieHost, "sid", "1"));
    ASSERT_TRUE(storeCookie(kLoopbackCookieHost, "lang", "zh"));
    FetchParams params;
    params.url = server.url("/c");
    // The caller's sid=2 replaces the stored sid=1 in its place and extra is appended. The merged
    // string is sent, written back to params.cookies and stored.
    params.cookies = "sid=2; extra=x";
    fetchText(params);

    ASSERT_EQ(server.requests().size(), 1u);
    const Lines sent = server.requests()[0].headerLines();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1], "Cookie: sid=2; lang=zh; extra=x;");
    EXPECT_EQ(params.cookies, "sid=2; lang=zh; extra=x;");
    EXPECT_EQ(storedCookies(kLoopbackCookieHost),
              (std::vector<StoredCookie>{{"sid", "2"}, {"lang", "zh"}, {"extra", "x"}}));
}

TEST_F(Fetch, ResponseHeadersCookiesAndTheStoreAfterwards) {
    // Set-Cookie attributes after the first ";" are not part of the cookie. The reply sets a
    // deleted value, an empty value, and a value ending in "=".
    RawHttpServer server([](const RawRequest&) {
        return RawReply::http("200 OK",
                              {"X-One: 1", "Set-Cookie: a=1; path=/", "Set-Cookie: b=2; HttpOnly", "Set-Cookie: c=3",
                               "Set-Cookie: gone=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT",
                               "Set-Cookie: empty=; path=/", "Set-Cookie: SID=t; path=/", "Set-Cookie: b64=YQ=="},
                              "body");
    });
    const std::vector<StoredCookie> before = {
        {"old", "1"}, {"gone", "x"}, {"empty", "v"}, {"PHPSESSID", "p"}, {"b64", "old"}};
    for (const StoredCookie& cookie : before) ASSERT_TRUE(storeCookie(kLoopbackCookieHost, cookie.name, cookie.value));
    FetchParams params;
    params.url = server.url("/set");
    EXPECT_EQ(fetchText(params), "body");

    // Every reply header line follows the status line and ends in CRLF; the reply's own
    // Content-Length and Connection lines come last.
    EXPECT_EQ(params.responseHeaders,
              "X-One: 1\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2; HttpOnly\r\nSet-Cookie: c=3\r\n"
              "Set-Cookie: gone=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT\r\nSet-Cookie: empty=; path=/\r\n"
              "Set-Cookie: SID=t; path=/\r\nSet-Cookie: b64=YQ==\r\nContent-Length: 4\r\nConnection: close\r\n");
    // With no Location line, redirectTarget is set to the whole header text.
    EXPECT_EQ(params.redirectTarget, params.responseHeaders);
    EXPECT_EQ(params.responseCookies, "a=1; b=2; c=3; gone=deleted; empty=; SID=t; b64=YQ==;");
    // Stored and reply cookies merged: gone and empty are removed, b64=YQ== is dropped by its
    // trailing "=", and names new to the store follow the stored ones.
    EXPECT_EQ(params.cookies, "old=1; PHPSESSID=p; a=1; b=2; c=3; SID=t;");
    // Deleted cookies leave the store; a value ending in "=" is dropped by the
    // merge without deleting anything, so the stored one stays.
    EXPECT_EQ(storedCookies(kLoopbackCookieHost),
              (std::vector<StoredCookie>{
                  {"old", "1"}, {"PHPSESSID", "p"}, {"b64", "old"}, {"a", "1"}, {"b", "2"}, {"c", "3"}, {"SID", "t"}}));
}

TEST_F(Fetch, RedirectTargetComesFromLocationLines) {
    struct Case {
        Lines replyHeaders;
        Text preset;
        Text redirectTarget;  // "=headers": the response header text
    };
    // The matched "Location:" text is cut out of the line and the rest trimmed, and the last such
    // line wins. The match is case-sensitive and also hits inside Content-Location, which leaves
    // "Content-". With no match, an empty preset becomes the header text and a non-empty preset is
    // kept.
    const std::vector<Case> cases = {
        {{"Location: http://elsewhere/x "}, "", "http://elsewhere/x"},
        {{"Location: /first", "Location: /second"}, "", "/second"},
        {{"Content-Location: /x"}, "", "Content- /x"},
        {{"location: /lower"}, "", "=headers"},
        {{"X-None: 1"}, "", "=headers"},
        {{"X-None: 1"}, "kept", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replyHeaders[0] + " preset '" + c.preset + "'");
        RawHttpServer server([&](const RawRequest&) { return RawReply::http("200 OK", c.replyHeaders, "x"); });
        FetchParams params;
        params.url = server.url("/r");
        params.redirectTarget = c.preset;
        // Without following, the Location value stays visible as a redirect target.
        params.noRedirect = true;
        fetchText(params);
        EXPECT_EQ(params.redirectTarget, c.redirectTarget == "=headers" ? params.responseHeaders : c.redirectTarget);
    }
}

TEST_F(Fetch, RedirectsAreFollowedUnlessNoRedirect) {
    LoopbackServer server;
    server.routes().Post("/start", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "/final");
        response.set_header("Set-Cookie", "hop=1; path=/");
        response.set_content("moved", "text/plain");
    });
    server.routes().Get("/final", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("X-Final", "yes");
        response.set_content("final via " + request.method, "text/plain");
    });
    server.start();

    FetchParams stay;
    stay.url = server.url("/start");
    stay.method = "POST";
    stay.body = "a=1";
    stay.noRedirect = true;
    // With noRedirect the 302 body comes back, along with its Location target and the cookie it
    // set.
    EXPECT_EQ(fetchText(stay), "moved");
    EXPECT_EQ(stay.redirectTarget, "/final");
    EXPECT_NE(stay.responseHeaders.find("Location: /final\r\n"), Text::npos);
    EXPECT_EQ(stay.responseCookies, "hop=1;");

    // A copy of stay, so the same POST with the same body. Following the 302 turns it into a GET,
    // and only the final reply's headers are kept.
    FetchParams follow = stay;
    follow.noRedirect = false;
    follow.redirectTarget.clear();
    EXPECT_EQ(fetchText(follow), "final via GET");
    EXPECT_EQ(follow.responseHeaders.find("Location"), Text::npos);
    EXPECT_NE(follow.responseHeaders.find("X-Final: yes\r\n"), Text::npos);
    // The final reply has no Location, so redirectTarget falls back to its header text.
    EXPECT_EQ(follow.redirectTarget, follow.responseHeaders);
}

TEST_F(Fetch, BodyWithAZeroByteComesWholeOnlyAsBytes) {
    const std::string body("ab\0cd", 5);
    RawHttpServer server([&](const RawRequest&) { return RawReply::http("200 OK", {}, body); });
    FetchParams params;
    params.url = server.url("/zero");
    const ByteSet bytes = fetchBytes(params);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), body);
    FetchParams again;
    again.url = params.url;
    // fetchText stops at the first zero byte and gives "ab", while fetchBytes keeps all five
    // bytes.
    EXPECT_EQ(fetchText(again), "ab");
}

// Every failure looks alike: no body, no header text, and the cookies still
// merged and written back.
void expectFailedRequest(FetchParams& params, const ByteSet& result) {
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(params.responseHeaders, "");
    EXPECT_EQ(params.responseCookies, "");
    EXPECT_EQ(params.redirectTarget, "");
    // The caller's "k=v" is normalized with a trailing ";" and written to the store even though
    // the request failed.
    EXPECT_EQ(params.cookies, "k=v;");
    // hostOfUrl with registrableOnly gives the key the store uses for this URL.
    EXPECT_EQ(readBrowserCookies(hostOfUrl(params.url, true)), "k=v");
}

using Failure = FetchOutcome::Failure;

TEST_F(Fetch, MisbehavingServersGiveAFailedRequestThatNamesTheCause) {
    struct Case {
        const char* what;
        RawReply reply;
        Failure failure;
    };
    // Declares 1000 body bytes; the cases send 100 and then stall, reset or close, so the body
    // never completes.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n";
    // The RawReply fields are the text to send, a count of filler bytes to send after it, and what
    // to do next. 67108865 is (64 << 20) + 1: one byte over 64 MiB, whether declared or actually
    // sent before a close, gives tooLarge.
    const std::vector<Case> cases = {
        {"silent server", {"", 0, RawReply::Then::Stall}, Failure::timedOut},
        {"stall mid-body", {head + std::string(100, 'x'), 0, RawReply::Then::Stall}, Failure::timedOut},
        {"reset mid-body", {head + std::string(100, 'x'), 0, RawReply::Then::Reset}, Failure::reset},
        {"closed mid-body", {head + std::string(100, 'x'), 0, RawReply::Then::Close}, Failure::reset},
        {"closed before replying", {"", 0, RawReply::Then::Close}, Failure::reset},
        {"not HTTP", {"garbage\r\n\r\n", 0, RawReply::Then::Close}, Failure::malformed},
        {"declared over 64 MiB",
         {"HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n", (std::size_t{64} << 20) + 1, RawReply::Then::Close},
         Failure::tooLarge},
        {"over 64 MiB until closed",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", (std::size_t{64} << 20) + 1, RawReply::Then::Close},
         Failure::tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpServer server([&](const RawRequest&) { return c.reply; });
        FetchParams params;
        params.url = server.url("/bad");
        params.cookies = "k=v";
        // One second keeps the stall cases short; they end as timedOut.
        params.timeoutSeconds = 1;
        const ByteSet result = fetchBytes(params);
        expectFailedRequest(params, result);
        EXPECT_EQ(params.outcome.failure, c.failure);
        // A failed request reports no status, even when a status line had already arrived.
        EXPECT_EQ(params.outcome.httpStatus, 0);
        EXPECT_FALSE(params.outcome.errorText.empty());
    }
}

TEST_F(Fetch, AnyCompleteResponseCountsAsRespondedWithItsStatus) {
    for (const char* status : {"200 OK", "302 Found", "404 Not Found", "503 Service Unavailable"}) {
        SCOPED_TRACE(status);
        // Every status class counts as a response. The Location line is not followed because
        // noRedirect is set.
        RawHttpServer server([&](const RawRequest&) { return RawReply::http(status, {"Location: /x"}, "page"); });
        FetchParams params;
        params.url = server.url("/s");
        params.noRedirect = true;
        EXPECT_EQ(fetchText(params), "page");
        EXPECT_TRUE(params.outcome.responded());
        // httpStatus is the numeric start of the status text, for example 302 from "302 Found".
        EXPECT_EQ(params.outcome.httpStatus, std::stoi(status));
        EXPECT_EQ(params.outcome.errorText, "");
    }
}

TEST_F(Fetch, UnusableTargetsGiveAFailedRequest) {
    // A loopback port with no listener, so the connection is refused.
    const std::string refused = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/x";
    const std::vector<std::pair<Text, Failure>> cases = {
        {refused, Failure::refused},
        {"ftp://127.0.0.1/x", Failure::invalidRequest},
        {"127.0.0.1/x", Failure::invalidRequest},
        {"", Failure::invalidRequest},
    };
    for (const auto& [url, failure] : cases) {
        SCOPED_TRACE(url);
        FetchParams params;
        params.url = url;
        params.cookies = "k=v";
        const ByteSet result = fetchBytes(params);
        EXPECT_TRUE(result.empty());
        EXPECT_EQ(params.responseHeaders, "");
        // The cookies are normalized and written back even here.
        EXPECT_EQ(params.cookies, "k=v;");
        EXPECT_EQ(params.outcome.failure, failure);
    }
    RawHttpServer server(RawReply::echo);
    FetchParams badMethod;
    badMethod.url = server.url("/m");
    // A method with a blank is first upper-cased into params and then refused, so the server never
    // sees a request.
    badMethod.method = "ge t";
    EXPECT_TRUE(fetchBytes(badMethod).empty());
    EXPECT_EQ(badMethod.method, "GE T");
    EXPECT_EQ(badMethod.outcome.failure, Failure::invalidRequest);
    EXPECT_TRUE(server.requests().empty());
}

// A port on loopback where the kernel takes connections that nobody accepts:
// a request goes out until the socket's buffers are full, and nothing answers.
class DeafListener {
  public:
    // Binding to port 0 on loopback lets the kernel choose a free port, which getsockname reads
    // back. The socket listens with a backlog of 4 and never accepts, so connections complete but
    // nothing reads them.
    DeafListener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(socket_, 4) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on loopback");
        }
        port_ = ntohs(address.sin_port);
    }
    // Closing the socket ends the listener for every connection it queued.
    ~DeafListener() { ::close(socket_); }
    DeafListener(const DeafListener&) = delete;
    DeafListener& operator=(const DeafListener&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/deaf"; }

  private:
    int socket_;
    int port_ = 0;
};

// Each phase may take up to the time-out: the request ends once nothing moved
// for that long, neither much earlier nor much later. (Before, a low-speed limit
// ended a 1 s time-out after 5 to 7 s.)
TEST_F(Fetch, EachPhaseEndsWithinItsTimeOut) {
    using namespace std::chrono_literals;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n";
    // Each server stops at a different phase: before replying, halfway through a header line,
    // right after the headers, and partway into the body.
    RawHttpServer silent([](const RawRequest&) { return RawReply{"", 0, RawReply::Then::Stall}; });
    RawHttpServer partHeader([](const RawRequest&) {
        return RawReply{"HTTP/1.1 200 OK\r\nContent-Le", 0, RawReply::Then::Stall};
    });
    RawHttpServer headersOnly([&](const RawRequest&) { return RawReply{head, 0, RawReply::Then::Stall}; });
    RawHttpServer partBody([&](const RawRequest&) { return RawReply{head + "xyz", 0, RawReply::Then::Stall}; });
    const DeafListener deaf;
    struct Case {
        const char* what;
        std::string url;
        std::size_t bodyBytes;
    };
    // The deaf case sends 32 MiB so that writing blocks once the socket buffers are full, which
    // makes it time out while sending. The other cases send 10 bytes.
    const std::vector<Case> cases = {
        {"waiting for the reply", silent.url("/s"), 10},
        {"in a header line", partHeader.url("/s"), 10},
        {"after the headers", headersOnly.url("/s"), 10},
        {"in the body", partBody.url("/s"), 10},
        {"sending to a server that reads nothing", deaf.url(), std::size_t{32} << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FetchParams params;
        params.url = c.url;
        params.method = "POST";
        params.body = std::string(c.bodyBytes, 'b');
        params.timeoutSeconds = 1;
        const auto start = std::chrono::steady_clock::now();
        fetchBytes(params);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(params.outcome.failure, Failure::timedOut);
        // With a 1 s time-out, the request ends no sooner than 1 s and before 3 s.
        EXPECT_GE(took, 1s);
        EXPECT_LT(took, 3s);
    }
}

// Bytes that keep coming restart the time-out, in the body and in a header
// line not yet complete alike.
TEST_F(Fetch, ASlowReplyThatKeepsComingIsNotCut) {
    const std::string status = "HTTP/1.1 200 OK\r\n";
    const std::string headers = "Content-Length: 6\r\nConnection: close\r\n\r\n";
    // In the body case the six filler bytes are the body, which comes back as "xxxxxx". In the
    // header case they fill the X-Slow value, and the trailing text completes the head and carries
    // the body.
    const std::vector<std::pair<const char*, RawReply>> cases = {
        {"body", {status + headers, 6}},
        {"header line", {status + "X-Slow: ", 6, RawReply::Then::Close, {}, "\r\n" + headers + "xxxxxx"}},
    };
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        RawReply slow = reply;
        // 400 ms between bytes: six bytes take about 2.4 s in all, far beyond the 1 s time-out,
        // yet no single gap reaches it.
        slow.fillerPause = std::chrono::milliseconds(400);
        RawHttpServer server([&](const RawRequest&) { return slow; });
        FetchParams params;
        params.url = server.url("/slow");
        params.timeoutSeconds = 1;
        EXPECT_EQ(fetchText(params), "xxxxxx");
        EXPECT_TRUE(params.outcome.responded());
    }
}

TEST_F(Fetch, DeadlineEndsAReplyThatKeepsComing) {
    using namespace std::chrono_literals;
    RawHttpServer server([](const RawRequest&) {
        // 1 << 30 filler bytes at 100 ms each would run far past any deadline. Because bytes keep
        // arriving, the 1 s time-out never fires.
        RawReply reply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", std::size_t{1} << 30};
        reply.fillerPause = 100ms;
        return reply;
    });
    FetchParams params;
    params.url = server.url("/drip");
    params.timeoutSeconds = 1;
    params.cookies = "k=v";
    const auto start = std::chrono::steady_clock::now();
    // Only this deadline, 1.5 s after the start, can end the transfer, so the failure is
    // deadlineExceeded.
    params.deadline = start + 1500ms;
    const ByteSet result = fetchBytes(params);
    const auto took = std::chrono::steady_clock::now() - start;
    expectFailedRequest(params, result);
    EXPECT_EQ(params.outcome.failure, Failure::deadlineExceeded);
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 3500ms);
}

TEST_F(Fetch, LaterRequestsReuseTheOpenConnectionFromAnyThread) {
    RawHttpServer server(
        [](const RawRequest&) { return RawReply::http("200 OK", {}, "kept", RawReply::Then::KeepOpen); });
    const auto fetchOnce = [&] {
        FetchParams params;
        params.url = server.url("/k");
        return fetchText(params);
    };
    EXPECT_EQ(fetchOnce(), "kept");
    std::thread([&] { EXPECT_EQ(fetchOnce(), "kept"); }).join();
    EXPECT_EQ(fetchOnce(), "kept");
    const std::vector<RawRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Every request arrived on connection 1, including the one sent from the other thread, so one
    // open connection served all three.
    for (const RawRequest& request : requests) EXPECT_EQ(request.connection, 1);
}

// service.test exists only in the proxy's map: a request for it gets through
// only by the proxy that http_proxy names, while loopback hosts stay direct.
TEST_F(Fetch, RequestsGoThroughTheEnvironmentsProxyButLoopbackStaysDirect) {
    // The service replies with the request line it received, which shows whether a proxy rewrote
    // it.
    RawHttpServer service(
        [](const RawRequest& request) { return RawReply::http("200 OK", {}, request.requestLine()); });
    ForwardingProxy proxy({{"service.test", service.port()}});
    const std::string serviceTest = "http://service.test:" + std::to_string(service.port());
    const auto fetchFrom = [](const std::string& url) {
        FetchParams params;
        params.url = url;
        return fetchText(params);
    };
    // Runs once without no_proxy and once with a no_proxy naming an unrelated host. In both runs,
    // loopback by address and by localhost goes direct.
    for (const std::optional<std::string>& noProxy :
         {std::optional<std::string>(), std::optional<std::string>("other.test")}) {
        SCOPED_TRACE(noProxy.value_or("(no no_proxy)"));
        const auto environment = proxyEnvironment(proxy.url(), noProxy);
        const std::size_t proxied = proxy.requests().size();
        EXPECT_EQ(fetchFrom(serviceTest + "/via"), "GET /via HTTP/1.1");
        ASSERT_EQ(proxy.requests().size(), proxied + 1);
        // Through the proxy the request line carries the absolute URL.
        EXPECT_EQ(proxy.requests().back().requestLine(), "GET " + serviceTest + "/via HTTP/1.1");
        EXPECT_EQ(fetchFrom(service.url("/direct")), "GET /direct HTTP/1.1");
        EXPECT_EQ(fetchFrom("http://localhost:" + std::to_string(service.port()) + "/local"), "GET /local HTTP/1.1");
        // The two direct requests leave the proxy's count unchanged.
        EXPECT_EQ(proxy.requests().size(), proxied + 1);
    }
    {
        // A proxy address where nothing listens: the service.test request fails as refused, which
        // shows it was sent to the proxy.
        const auto environment = proxyEnvironment("http://127.0.0.1:" + std::to_string(unusedLoopbackPort()));
        FetchParams params;
        params.url = serviceTest + "/refused";
        EXPECT_EQ(fetchText(params), "");
        EXPECT_EQ(params.outcome.failure, Failure::refused);
    }
}

// Hostile cookies from a reply. One with a CR or another control byte, or over
// 4096 bytes, is ignored: it neither replaces the session cookie nor stops the
// Cookie header from going out. Of thousands, the store keeps the newest 50.
TEST_F(Fetch, CookiesAReplyCannotKeepOrSendAreIgnored) {
    std::atomic<int> replies{0};
    RawHttpServer server([&](const RawRequest& request) {
        // The replies in order: a good session cookie, rejected cookies, an echo, a flood of 2000
        // cookies, then echoes.
        switch (++replies) {
            case 1:
                return RawReply::http("200 OK", {"Set-Cookie: sid=good; path=/"}, "first");
            case 2:
                // Only tab (a TAB is accepted) and edge are kept: 4 + 4092 = 4096 bytes fits. The
                // others carry a CR, byte 0x01 or DEL, or come to 3 + 4094 = 4097 bytes.
                return RawReply::http("200 OK",
                                      {"Set-Cookie: sid=bad\rvalue; path=/",
                                       "Set-Cookie: ctl=a\x01"
                                       "b",
                                       "Set-Cookie: del=x\x7F", "Set-Cookie: big=" + std::string(4094, 'x'),
                                       "Set-Cookie: tab=a\tb", "Set-Cookie: edge=" + std::string(4092, 'y')},
                                      "hostile");
            case 3:
                // The echo exposes the Cookie header the third request sent.
                return RawReply::echo(request);
            case 4: {
                std::vector<std::string> lines;
                for (int i = 0; i < 2000; ++i) lines.push_back("Set-Cookie: n" + std::to_string(i) + "=v; path=/");
                return RawReply::http("200 OK", lines, "flood");
            }
            default:
                return RawReply::echo(request);
        }
    });
    const auto fetchOnce = [&] {
        FetchParams params;
        params.url = server.url("/c");
        fetchText(params);
        EXPECT_TRUE(params.outcome.responded());
        return params;
    };
    fetchOnce();
    EXPECT_EQ(fetchOnce().responseCookies, "tab=a\tb; edge=" + std::string(4092, 'y') + ";");
    fetchOnce();
    // sid=good stays as the first reply set it, and the Cookie header still goes out.
    EXPECT_EQ(server.requests().back().header("Cookie"), "sid=good; tab=a\tb; edge=" + std::string(4092, 'y') + ";");

    fetchOnce();
    const std::vector<StoredCookie> stored = storedCookies(kLoopbackCookieHost);
    ASSERT_EQ(stored.size(), 50u);
    // Of the 2000 cookies the newest 50 remain, so n1950 (2000 - 50) is the oldest kept.
    EXPECT_EQ(stored.front(), (StoredCookie{"n1950", "v"}));
    EXPECT_EQ(stored.back(), (StoredCookie{"n1999", "v"}));
    fetchOnce();
    const auto cookieHeader = server.requests().back().header("Cookie");
    ASSERT_TRUE(cookieHeader.has_value());
    // The next request sends those 50, oldest first.
    EXPECT_TRUE(cookieHeader->starts_with("n1950=v; n1951=v; ")) << *cookieHeader;
    EXPECT_TRUE(cookieHeader->ends_with("n1999=v;")) << *cookieHeader;
}

TEST_F(Fetch, TimeoutValuesAllowAnOrdinaryRequest) {
    RawHttpServer server([](const RawRequest&) { return RawReply::http("200 OK", {}, "ok"); });
    // Zero and negative values still let an ordinary request finish.
    for (const int seconds : {-1, 0, -2, 1, 30}) {
        SCOPED_TRACE(seconds);
        FetchParams params;
        params.url = server.url("/t");
        params.timeoutSeconds = seconds;
        EXPECT_EQ(fetchText(params), "ok");
    }
}

// The server cancels the second request once it has read it and then sends
// nothing, so the transfer is waiting for its socket when the cancel comes; the
// cancel must wake that wait. The second request goes on the connection the
// first left open, so no timer of the connection set-up can end the wait
// instead. Without the wake-up the wait would last until the deadline (the loop
// then sees the cancel too), so the bound is half of it.
TEST_F(Fetch, CancellingFromAnotherThreadEndsAStalledTransfer) {
    CancelToken token;
    RawHttpServer server([&](const RawRequest& request) {
        if (request.requestLine().find("/first") != std::string::npos) {
            return RawReply::http("200 OK", {}, "first", RawReply::Then::KeepOpen);
        }
        // The token is cancelled from the server's thread after it reads the second request, while
        // the fetch waits for a reply.
        token.cancel();
        return RawReply{"", 0, RawReply::Then::Stall};
    });
    FetchParams first;
    first.url = server.url("/first");
    // The first request leaves the connection open for the second to reuse.
    ASSERT_EQ(fetchText(first), "first");

    FetchParams params;
    params.url = server.url("/cancel");
    params.timeoutSeconds = -1;  // only the cancellation can end it
    const auto start = std::chrono::steady_clock::now();
    params.deadline = start + std::chrono::seconds(20);
    params.cookies = "k=v";
    const ByteSet result = fetchBytes(params, &token);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    expectFailedRequest(params, result);
    EXPECT_EQ(params.outcome.failure, FetchOutcome::Failure::cancelled);
    const std::vector<RawRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request reused connection 1, so no connect-phase timer was running.
    EXPECT_EQ(requests[1].connection, 1);
}

TEST_F(Fetch, TheThreadsCurrentTokenCancelsToo) {
    RawHttpServer server(RawReply::echo);
    CancelToken token;
    token.cancel();
    // CancelScope makes the already-cancelled token the thread's current one, so a fetch called
    // without a token still stops before sending anything.
    const CancelScope scope(token);
    FetchParams params;
    params.url = server.url("/cancel");
    EXPECT_EQ(fetchText(params), "");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Fetch, ConcurrentRequestsKeepEveryCookie) {
    LoopbackServer server;
    server.routes().Get("/set", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Set-Cookie", request.get_param_value("name") + "=1; path=/");
        response.set_content("ok", "text/plain");
    });
    server.start();
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> clients;
    // 4 threads each set 10 distinct cookie names for one host. 40 is below the 50-per-host limit,
    // so every cookie must survive the concurrent merges into the store.
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                FetchParams params;
                params.url = server.url("/set?name=c" + std::to_string(t) + "_" + std::to_string(i));
                fetchText(params);
            }
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(storedCookies(kLoopbackCookieHost).size(), std::size_t{kThreads * kEach});
}

}  // namespace

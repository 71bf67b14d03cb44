#include "http/Fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CookieDatabase.h"
#include "CookieText.h"
#include "http/Cookies.h"
#include "http/Proxy.h"
#include "text/TextBetween.h"
#include "text/UrlCodec.h"

namespace {

constexpr std::string_view kDefaultHeaderTail =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; "
    "Trident/5.0)\r\nContent-Type: application/x-www-form-urlencoded";
constexpr std::string_view kLineSeparator = "\r\n";
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds kDefaultTimeout{15000};
// A reply larger than this is not a result page; reading on would only exhaust memory.
constexpr std::size_t kMaxResponseBytes = std::size_t{64} << 20;
// The longest single wait of a transfer without limits: a cancel wakes the wait,
// so this only keeps the number in range.
constexpr Milliseconds kLongestWait{std::chrono::hours(1)};
constexpr long kMaxRedirects = 10;

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

void initialiseCurlOnce() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

// The connection cache every request of the process shares, so that a later
// request to the same server goes over a connection an earlier one left open.
// libcurl calls the lock functions around each use, from whichever thread runs
// the transfer.
class ConnectionShare {
  public:
    ConnectionShare() : share_(curl_share_init()) {
        if (!share_) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &ConnectionShare::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &ConnectionShare::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    // At process exit every transfer has ended; a share still in use is left alone.
    ~ConnectionShare() { curl_share_cleanup(share_); }
    ConnectionShare(const ConnectionShare&) = delete;
    ConnectionShare& operator=(const ConnectionShare&) = delete;

    CURLSH* get() const { return share_; }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<ConnectionShare*>(user)->mutexes_.at(static_cast<std::size_t>(data)).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<ConnectionShare*>(user)->mutexes_.at(static_cast<std::size_t>(data)).unlock();
    }

    CURLSH* share_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

CURLSH* connectionShare() {
    initialiseCurlOnce();
    static ConnectionShare share;
    return share.get();
}

// What the transfer callbacks fill in.
struct Transfer {
    CURL* easy = nullptr;
    const CancelToken* cancel = nullptr;
    ByteSet body;
    Text headerText;  // of the latest response: a followed redirect starts it afresh
    std::size_t received = 0;
    std::array<char, CURL_ERROR_SIZE> errorText{};  // libcurl's detailed message
    bool deadlinePassed = false;

    bool cancelled() const { return cancel && cancel->cancelled(); }
    // Counts bytes of the reply; false once the reply is too large to go on.
    bool account(std::size_t bytes) {
        received += bytes;
        return received <= kMaxResponseBytes;
    }
};

std::size_t onBodyBytes(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer.cancelled() || !transfer.account(bytes)) return 0;
    if (transfer.body.empty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) transfer.body.reserve(std::min(static_cast<std::size_t>(announced), kMaxResponseBytes));
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(data);
    transfer.body.insert(transfer.body.end(), first, first + bytes);
    return bytes;
}

// Keeps the header lines of the final response, without its status line, each
// closed by CR LF.
std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer.cancelled() || !transfer.account(bytes)) return 0;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        transfer.headerText.clear();
    } else if (!line.empty()) {
        transfer.headerText += line.substr(0, line.find('\0'));
        transfer.headerText += kLineSeparator;
    }
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancelled() ? 1 : 0;
}

// The time-out of each phase; nullopt leaves libcurl's own.
std::optional<Milliseconds> phaseTimeout(int timeoutSeconds) {
    if (timeoutSeconds == -1) return std::nullopt;
    return timeoutSeconds >= 1 ? Milliseconds(std::int64_t{timeoutSeconds} * 1000) : kDefaultTimeout;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return lowerText(leftText(text, textLength(prefix))) == prefix;
}

bool isTokenByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenByte); }

// The URL as sent: the text's bytes, with every byte a request line cannot carry
// (controls, blanks, bytes of 0x7F and above, such as GBK characters) written as
// %XX of that byte.
Text wireUrl(std::string_view url) {
    return percentEncode(url, {.passes = [](unsigned char byte) { return byte > 0x20 && byte < 0x7F; }});
}

struct HeaderField {
    Text name;
    Text value;
};

// Sets a header the way the request object does: a later one of the same name
// replaces the earlier. A header that cannot be sent as one line (a name that is
// not a token, a CR or LF in the value) is refused, and one without a value is
// not sent: there is nothing to send.
void setRequestHeader(std::vector<HeaderField>& fields, const Text& name, const Text& value) {
    if (!isToken(name) || value.find_first_of("\r\n") != Text::npos) return;
    if (value.find_first_not_of(" \t") == Text::npos) return;
    const auto same = std::find_if(fields.begin(), fields.end(),
                                   [&](const HeaderField& field) { return equalIgnoringCase(field.name, name); });
    if (same != fields.end()) {
        same->value = value;
    } else {
        fields.push_back({name, value});
    }
}

// Everything after the line's first colon is the value; a colon at the very end
// of the line is lost with the trailing empty piece.
void applyHeaderLine(std::vector<HeaderField>& fields, const Text& line) {
    const TextList parts = splitText(line, ":");
    if (parts.empty()) return;
    Text value = parts.size() > 1 ? parts[1] : Text();
    for (std::size_t i = 2; i < parts.size(); ++i) value += ":" + parts[i];
    setRequestHeader(fields, parts[0], value);
}

std::vector<HeaderField> requestHeaderFields(const Text& cookies, const Text& headers) {
    std::vector<HeaderField> fields;
    if (!cookies.empty()) setRequestHeader(fields, "Cookie", cookies);
    if (findText(headers, kLineSeparator) >= 1) {
        for (const Text& line : splitText(headers, kLineSeparator)) {
            if (findText(line, ":") >= 1) applyHeaderLine(fields, line);
        }
    } else if (findText(headers, ":") >= 1) {
        applyHeaderLine(fields, headers);
    }
    return fields;
}

bool hasField(const std::vector<HeaderField>& fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const HeaderField& field) { return equalIgnoringCase(field.name, name); });
}

// The header lines for libcurl, each "Name: value" with the value's leading
// blanks dropped as the request object does. libcurl would add "Accept: */*", a form
// Content-Type and "Expect: 100-continue" of its own; "Name:" entries switch those
// off unless the caller sets them, so the server sees the caller's headers plus
// Host and Content-Length only.
HeaderList curlHeaderList(const std::vector<HeaderField>& fields) {
    HeaderList list;
    const auto append = [&list](const Text& line) {
        if (curl_slist* grown = curl_slist_append(list.get(), line.c_str())) {
            (void)list.release();
            list.reset(grown);
        }
    };
    for (const HeaderField& field : fields) {
        append(field.name + ": " + field.value.substr(field.value.find_first_not_of(" \t")));
    }
    append("Expect:");
    for (const char* own : {"Accept", "Content-Type"}) {
        if (!hasField(fields, own)) append(Text(own) + ":");
    }
    return list;
}

// Chooses the libcurl request type for the method so that a followed 301/302/303
// after a POST turns into a GET, as browsers do.
void setMethodAndBody(CURL* easy, const Text& method, std::string_view payload) {
    const bool hasPayload = !payload.empty();
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (method == "GET" && !hasPayload) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST" || hasPayload) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, payload.data());
    }
}

// What shows that a transfer moves on: a phase completed (the name resolved,
// the connection made) or bytes sent or received.
struct Progress {
    curl_off_t resolvedAt = 0;
    curl_off_t connectedAt = 0;
    curl_off_t sent = 0;
    std::size_t received = 0;
    bool operator==(const Progress&) const = default;
};

Progress progressOf(CURL* easy, const Transfer& transfer) {
    Progress progress;
    curl_easy_getinfo(easy, CURLINFO_NAMELOOKUP_TIME_T, &progress.resolvedAt);
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &progress.connectedAt);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &progress.sent);
    progress.received = transfer.received;
    return progress;
}

// The limits a transfer runs under.
struct TransferLimits {
    std::optional<Milliseconds> phaseTimeout;  // longest stretch in which nothing moves
    std::optional<Clock::time_point> deadline;
};

// Wakes a transfer waiting for its sockets (curl_multi_wakeup may be called from
// any thread).
struct WakeTransfer {
    CURLM* multi;
    void operator()() const noexcept { curl_multi_wakeup(multi); }
};

// The easy handle attached to a multi handle of its own for the length of one
// transfer, so that the transfer's waits can end at its own deadlines and at a cancel.
class AttachedTransfer {
  public:
    explicit AttachedTransfer(CURL* easy) : multi_(curl_multi_init()), easy_(easy) {
        attached_ = multi_ && curl_multi_add_handle(multi_.get(), easy_) == CURLM_OK;
    }
    ~AttachedTransfer() {
        if (attached_) curl_multi_remove_handle(multi_.get(), easy_);
    }
    AttachedTransfer(const AttachedTransfer&) = delete;
    AttachedTransfer& operator=(const AttachedTransfer&) = delete;

    // Runs the transfer; CURLE_OK when the whole response arrived. It waits for
    // its sockets, its next deadline or a cancel of its token, whichever comes
    // first. The limits are deadlines of the loop itself: the phase time-out
    // counts from the latest sign of movement (see Progress, and any event on the
    // transfer's sockets, which also shows bytes of a header line not yet complete).
    CURLcode run(Transfer& transfer, const TransferLimits& limits) {
        if (!attached_) return CURLE_FAILED_INIT;
        // Registered after the multi handle exists and gone before it goes; a token
        // cancelled already wakes the first wait at once.
        std::optional<std::stop_callback<WakeTransfer>> wakeOnCancel;
        if (transfer.cancel) wakeOnCancel.emplace(transfer.cancel->stopToken(), WakeTransfer{multi_.get()});
        Clock::time_point lastMoved = Clock::now();
        Progress seen;
        for (;;) {
            if (transfer.cancelled()) return CURLE_ABORTED_BY_CALLBACK;
            int running = 0;
            if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
            if (running == 0) break;

            const Clock::time_point now = Clock::now();
            if (const Progress progress = progressOf(easy_, transfer); progress != seen) {
                seen = progress;
                lastMoved = now;
            }
            Milliseconds wait = kLongestWait;
            if (limits.deadline) {
                if (now >= *limits.deadline) {
                    transfer.deadlinePassed = true;
                    return CURLE_OPERATION_TIMEDOUT;
                }
                wait = std::min(wait, std::chrono::ceil<Milliseconds>(*limits.deadline - now));
            }
            if (limits.phaseTimeout) {
                const Clock::time_point phaseEnd = lastMoved + *limits.phaseTimeout;
                if (now >= phaseEnd) return CURLE_OPERATION_TIMEDOUT;
                wait = std::min(wait, std::chrono::ceil<Milliseconds>(phaseEnd - now));
            }
            int events = 0;
            if (curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait.count()), &events) != CURLM_OK) {
                return CURLE_FAILED_INIT;
            }
            if (events > 0) lastMoved = Clock::now();
        }
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) return message->data.result;
        }
        return CURLE_FAILED_INIT;
    }

  private:
    MultiHandle multi_;
    CURL* easy_;
    bool attached_ = false;
};

// Prepares everything but the headers and the body on the handle; false when the
// URL or the method cannot make a request.
bool prepareRequest(CURL* easy, const FetchParams& params, Transfer& transfer) {
    if (!startsWithIgnoringCase(params.url, "http://") && !startsWithIgnoringCase(params.url, "https://")) {
        return false;
    }
    if (!isToken(params.method)) return false;
    const Text url = wireUrl(params.url);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // libcurl reads the proxy variables itself; its no-proxy list replaces the
    // environment's, so the list carries the environment's entries too.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxyHosts().c_str());
    curl_easy_setopt(easy, CURLOPT_SHARE, connectionShare());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText.data());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, params.noRedirect ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBodyBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    return true;
}

// The name=value piece of every Set-Cookie line, each followed by "; ". A line
// without ";" after the pair counts as if it ended in one. A cookie the store
// would refuse (acceptableCookie) is left out, so that it cannot replace a good
// one of the same name either.
void readResponseLines(FetchParams& params) {
    params.responseCookies.clear();
    for (const Text& line : splitText(params.responseHeaders, kLineSeparator)) {
        if (findText(line, "Location:") >= 1) {
            params.redirectTarget = trimText(replaceText(line, "Location:", "", 1, 1, false));
        }
        if (findText(line, "Set-Cookie") >= 1) {
            const Text piece = trimText(textBetween(line + ";", "Set-Cookie:", ";"));
            if (const int equals = findText(piece, "=");
                equals >= 1 &&
                !acceptableCookie(leftText(piece, equals - 1), midText(piece, equals + 1, textLength(piece)))) {
                continue;
            }
            params.responseCookies += piece + "; ";
        }
    }
}

// Writes back what changed against the cookies read before the request, so that
// a pair another thread or process wrote meanwhile is not overwritten with the
// older value read here; and removes the cookies the response deleted (set to an
// empty value or to "deleted"). Other pairs the merge dropped, such as a value
// ending in "=", leave the store as it was.
//
// A reply may carry thousands of cookies, so every look-up here is a hash.
void writeBackCookies(const Text& hostKey, const std::vector<StoredCookie>& before, const FetchParams& params) {
    const auto pairKey = [](const StoredCookie& pair) { return pair.name + '\0' + pair.value; };
    std::unordered_set<std::string> unchanged;
    for (const StoredCookie& pair : before) unchanged.insert(pairKey(pair));
    const std::vector<StoredCookie> merged = storablePairs(params.cookies);
    std::vector<StoredCookie> changed;
    std::unordered_set<std::string> mergedNames;
    for (const StoredCookie& pair : merged) {
        if (!unchanged.contains(pairKey(pair))) changed.push_back(pair);
        mergedNames.insert(comparedName(pair.name));
    }
    std::vector<Text> deleted;
    for (const Text& piece : splitText(params.responseCookies, ";")) {
        const int equals = findText(piece, "=");
        if (equals < 1) continue;
        const Text value = trimText(midText(piece, equals + 1, textLength(piece)));
        if (!value.empty() && value != "deleted") continue;
        const Text name = pairName(piece);
        if (!name.empty() && !mergedNames.contains(comparedName(name))) deleted.push_back(name);
    }
    if (!changed.empty() || !deleted.empty()) saveCookies(hostKey, changed, deleted);
}

FetchOutcome::Failure failureOf(CURLcode code) {
    using Failure = FetchOutcome::Failure;
    switch (code) {
        case CURLE_OK:
            return Failure::none;
        case CURLE_COULDNT_CONNECT:
            return Failure::refused;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return Failure::unresolved;
        case CURLE_OPERATION_TIMEDOUT:
            return Failure::timedOut;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return Failure::reset;
        case CURLE_FILESIZE_EXCEEDED:
            return Failure::tooLarge;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return Failure::malformed;
        case CURLE_ABORTED_BY_CALLBACK:
            return Failure::cancelled;
        default:
            return Failure::other;
    }
}

}  // namespace

ByteSet fetchBytes(FetchParams& params, const CancelToken* cancel) {
    initialiseCurlOnce();
    const EasyHandle easy(curl_easy_init());
    if (!easy) return {};

    params.method = upperText(params.method);
    if (params.method.empty()) params.method = "GET";
    if (params.headers.empty()) params.headers = concatText("Referer: ", params.url, kDefaultHeaderTail);

    Transfer transfer;
    transfer.easy = easy.get();
    transfer.cancel = cancel ? cancel : CancelToken::current();
    const bool prepared = prepareRequest(easy.get(), params, transfer);

    const Text hostKey = storeHostKey(hostOfUrl(params.url, true, false));
    const std::vector<StoredCookie> storedBefore =
        hostKey.empty() ? std::vector<StoredCookie>{} : loadCookies(hostKey).value_or(std::vector<StoredCookie>{});
    Text stored = joinCookies(storedBefore);
    params.cookies = mergeCookieStrings(stored, params.cookies);

    const HeaderList headerList = curlHeaderList(requestHeaderFields(params.cookies, params.headers));
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headerList.get());
    const std::string_view payload =
        params.bodyBytes.empty()
            ? std::string_view(params.body)
            : std::string_view(reinterpret_cast<const char*>(params.bodyBytes.data()), params.bodyBytes.size());
    setMethodAndBody(easy.get(), params.method, payload);

    const TransferLimits limits{phaseTimeout(params.timeoutSeconds), params.deadline};
    const CURLcode code = prepared ? AttachedTransfer(easy.get()).run(transfer, limits) : CURLE_URL_MALFORMAT;
    const bool succeeded = code == CURLE_OK;
    params.outcome = {};
    if (succeeded) {
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        params.outcome.failure = FetchOutcome::Failure::none;
        params.outcome.httpStatus = static_cast<int>(status);
    } else {
        if (!prepared) {
            params.outcome.failure = FetchOutcome::Failure::invalidRequest;
        } else if (transfer.cancelled()) {
            params.outcome.failure = FetchOutcome::Failure::cancelled;
        } else if (transfer.deadlinePassed) {
            params.outcome.failure = FetchOutcome::Failure::deadlineExceeded;
        } else if (transfer.received > kMaxResponseBytes) {
            params.outcome.failure = FetchOutcome::Failure::tooLarge;
        } else {
            params.outcome.failure = failureOf(code);
        }
        params.outcome.errorText =
            transfer.errorText[0] != '\0' ? Text(transfer.errorText.data()) : Text(curl_easy_strerror(code));
    }
    ByteSet body;
    if (succeeded) {
        body = std::move(transfer.body);
        params.responseHeaders = std::move(transfer.headerText);
    } else {
        params.responseHeaders.clear();
    }

    readResponseLines(params);
    mergeCookieStrings(params.cookies, params.responseCookies);
    if (!hostKey.empty()) writeBackCookies(hostKey, storedBefore, params);
    if (params.redirectTarget.empty()) params.redirectTarget = params.responseHeaders;
    return body;
}

Text fetchText(FetchParams& params, const CancelToken* cancel) { return bytesToText(fetchBytes(params, cancel)); }

/*
 * Serves HTTP on an ephemeral loopback port with raw sockets, so tests can script exact reply
 * bytes, pauses, stalls and resets. The constructor binds and starts an accept thread, and each
 * accepted connection gets its own thread. That thread reads requests, records each under mutex_,
 * asks the handler for a RawReply and writes it with optional filler and tail. Shutdown is shared
 * through stopping_: poll loops check it every slice, and stalls and paced filler wait on stopped_
 * under stopMutex_, so the destructor can set it, wake them and join every thread. Connections are
 * numbered from 1 in accept order, and each recorded request carries its number.
 */
#include "testsupport/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace {

// Poll slice in milliseconds: the longest a blocked reader or the accept loop takes to notice
// stopping_.
constexpr int kPollMs = 20;

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Strips only spaces and tabs from both ends; used on header values after the colon.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads back the port the kernel chose when the socket was bound to port 0.
int boundPort(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Waits until the socket is readable or the server stops; false when it stops.
bool waitReadable(int socket, const std::atomic<bool>& stopping) {
    while (!stopping.load()) {
        pollfd entry{socket, POLLIN, 0};
        // A time-out or poll error just goes round again, so only readiness or stopping_ ends the
        // wait.
        if (poll(&entry, 1, kPollMs) > 0) return true;
    }
    return false;
}

// Returns false on the first send that fails or writes nothing, so callers stop writing to a peer
// that went away.
bool sendAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::size_t contentLength(const RawRequest& request) {
    const auto value = request.header("Content-Length");
    // A missing header means an empty body.
    return value ? static_cast<std::size_t>(std::stoull(*value)) : 0;
}

// Reads one request; nullopt when the peer closes first or the server stops.
std::optional<RawRequest> readRequest(int socket, const std::atomic<bool>& stopping) {
    std::string received;
    RawRequest request;
    std::size_t headEnd = std::string::npos;
    char buffer[16384];
    for (;;) {
        // The head is split off once: everything through the blank line goes to head, and received
        // keeps only the bytes after it, the start of the body.
        if (headEnd == std::string::npos) {
            headEnd = received.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                request.head = received.substr(0, headEnd + 4);
                received.erase(0, headEnd + 4);
            }
        }
        // Checked before reading, so a request already complete in the buffer returns without
        // waiting on the socket.
        if (headEnd != std::string::npos && received.size() >= contentLength(request)) {
            request.body = received.substr(0, contentLength(request));
            return request;
        }
        // Polling first lets the loop notice a stop instead of blocking in recv.
        if (!waitReadable(socket, stopping)) return std::nullopt;
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        received.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::string RawRequest::requestLine() const { return head.substr(0, head.find("\r\n")); }

std::vector<std::string> RawRequest::headerLines() const {
    std::vector<std::string> lines;
    // Starts after the request line; each round skips a CRLF and takes the text up to the next
    // one, ending at the empty line. E.g. "GET / HTTP/1.1\r\nA: 1\r\n\r\n" gives the single line
    // "A: 1".
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        lines.push_back(head.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::optional<std::string> RawRequest::header(std::string_view name) const {
    const std::string wanted = lowerAscii(name);
    for (const std::string& line : headerLines()) {
        const std::size_t colon = line.find(':');
        // Names match without regard to case and the first matching line wins; lines without a
        // colon are skipped.
        if (colon != std::string::npos && lowerAscii(std::string_view(line).substr(0, colon)) == wanted) {
            return std::string(trimBlanks(std::string_view(line).substr(colon + 1)));
        }
    }
    return std::nullopt;
}

// Content-Length is always added from the body size, and Connection: close is added for every then
// except KeepOpen, so the client knows when the connection ends.
RawReply RawReply::http(std::string_view status, const std::vector<std::string>& headerLines, std::string_view body,
                        Then then) {
    RawReply reply;
    reply.bytes = "HTTP/1.1 " + std::string(status) + "\r\n";
    for (const std::string& line : headerLines) reply.bytes += line + "\r\n";
    reply.bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (then != Then::KeepOpen) reply.bytes += "Connection: close\r\n";
    reply.bytes += "\r\n";
    reply.bytes += body;
    reply.then = then;
    return reply;
}

// Sends the request's raw head and body back as the reply body, so a test can see exactly what
// arrived.
RawReply RawReply::echo(const RawRequest& request) {
    return http("200 OK", {"Content-Type: text/plain"}, request.head + request.body);
}

// Binding to port 0 lets the kernel pick a free port; the accept thread starts only once listening
// has succeeded.
RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = boundPort(listener_);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

// stopping_ is set under stopMutex_ so a thread between checking its predicate and waiting cannot
// miss the notify. The acceptor is joined before connections_ is walked, since only the accept
// thread appends to it.
RawHttpServer::~RawHttpServer() {
    {
        const std::lock_guard lock(stopMutex_);
        stopping_.store(true);
    }
    stopped_.notify_all();
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    ::close(listener_);
}

std::string RawHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RawRequest> RawHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// accepted numbers connections from 1; a failed accept4 is skipped and polling resumes.
void RawHttpServer::acceptLoop() {
    int accepted = 0;
    while (waitReadable(listener_, stopping_)) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        connections_.emplace_back([this, socket, connection = ++accepted] { serve(socket, connection); });
    }
}

// True when the whole length passed, false when the server began stopping during it.
bool RawHttpServer::pause(std::chrono::milliseconds length) {
    std::unique_lock lock(stopMutex_);
    return !stopped_.wait_for(lock, length, [this] { return stopping_.load(); });
}

void RawHttpServer::serve(int socket, int connection) {
    while (auto request = readRequest(socket, stopping_)) {
        request->connection = connection;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(*request);
        }
        const RawReply reply = handler_(*request);
        bool open = sendAll(socket, reply.bytes);
        // Paced filler, with a positive fillerPause, goes one byte per pause; otherwise in 64 KiB
        // chunks. E.g. fillerBytes 3 with a 10 ms pause sends three single bytes, each after a 10
        // ms wait.
        const std::string filler(reply.fillerPause.count() > 0 ? 1 : 64 * 1024, 'x');
        for (std::size_t left = reply.fillerBytes; open && left > 0;) {
            if (reply.fillerPause.count() > 0) open = pause(reply.fillerPause);
            const std::size_t chunk = std::min(left, filler.size());
            open = open && sendAll(socket, std::string_view(filler).substr(0, chunk));
            left -= chunk;
        }
        // The tail goes only if everything before it went out.
        if (open) sendAll(socket, reply.tail);
        if (reply.then == RawReply::Then::Stall) {
            std::unique_lock lock(stopMutex_);
            // Stall keeps the connection open and silent until the destructor sets stopping_.
            stopped_.wait(lock, [this] { return stopping_.load(); });
        } else if (reply.then == RawReply::Then::Reset) {
            // Lingering on with a zero time makes the close below reset the connection instead of
            // closing it in order.
            const linger abort{1, 0};
            setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        if (reply.then != RawReply::Then::KeepOpen) break;
    }
    ::close(socket);
}

// Binds a probe socket to port 0, reads the port chosen and closes the socket, so the port
// returned had nothing bound to it at that moment.
int unusedLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(0);
    ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int port = boundPort(probe);
    ::close(probe);
    return port;
}

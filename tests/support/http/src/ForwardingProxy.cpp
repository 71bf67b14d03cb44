/*
 * Acts as a plain HTTP forward proxy for tests. A RawHttpServer hands each request to forward,
 * which reads the absolute target in the request line and looks up its host, lowercased with any
 * port dropped, in the map given at construction. It rewrites the line to a bare path and sends it
 * over a new loopback connection to the mapped port. The upstream's bytes are relayed back
 * unchanged, or a 502 is made when the host is unknown or nothing answers. Connection headers are
 * replaced by Connection: close, because exchange treats the upstream closing as the end of the
 * reply.
 */
#include "testsupport/ForwardingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Lowercases byte by byte through unsigned char, so bytes above 0x7F are valid tolower arguments;
// host and header names then match whatever case the client used.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Sends the request to the loopback port and reads the reply until the server
// closes; empty when nothing answers.
std::string exchange(int port, const std::string& request) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        std::string_view left = request;
        while (!left.empty()) {
            // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE; a partial
            // send leaves the rest in left for the next round.
            const ssize_t sent = ::send(socket, left.data(), left.size(), MSG_NOSIGNAL);
            if (sent <= 0) break;
            left.remove_prefix(static_cast<std::size_t>(sent));
        }
        char buffer[16384];
        // Reads until recv returns 0 or an error, so the reply is complete only once the upstream
        // closes, which the forwarded Connection: close asks for.
        for (ssize_t got; (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0;) {
            reply.append(buffer, static_cast<std::size_t>(got));
        }
    }
    if (socket >= 0) ::close(socket);
    return reply;
}

}  // namespace

ForwardingProxy::ForwardingProxy(std::map<std::string, int> portsByHost)
    : portsByHost_(std::move(portsByHost)), server_([this](const RawRequest& request) { return forward(request); }) {}

std::string ForwardingProxy::url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

RawReply ForwardingProxy::forward(const RawRequest& request) const {
    // "METHOD http://host[:port]/path VERSION"
    const std::string line = request.requestLine();
    const std::size_t targetStart = line.find(' ') + 1;
    const std::size_t targetEnd = line.rfind(' ');
    const std::string_view target = std::string_view(line).substr(targetStart, targetEnd - targetStart);
    constexpr std::string_view kScheme = "http://";
    const std::string_view authority =
        target.starts_with(kScheme) ? target.substr(kScheme.size(), target.find('/', kScheme.size()) - kScheme.size())
                                    : std::string_view();
    const auto mapped = portsByHost_.find(lowerAscii(authority.substr(0, authority.find(':'))));
    if (mapped == portsByHost_.end()) return RawReply::http("502 Bad Gateway", {}, "unknown host");

    const std::size_t pathStart = kScheme.size() + authority.size();
    std::string forwarded = line.substr(0, targetStart) +
                            std::string(pathStart < target.size() ? target.substr(pathStart) : "/") +
                            line.substr(targetEnd) + "\r\n";
    for (const std::string& header : request.headerLines()) {
        const std::string name = lowerAscii(header.substr(0, header.find(':')));
        // Hop-by-hop connection headers are dropped so only the Connection: close added below
        // reaches the upstream.
        if (name != "connection" && name != "proxy-connection") forwarded += header + "\r\n";
    }
    forwarded += "Connection: close\r\n\r\n" + request.body;
    const std::string reply = exchange(mapped->second, forwarded);
    // An empty reply covers both a refused connection and an upstream that closed without sending
    // anything.
    if (reply.empty()) return RawReply::http("502 Bad Gateway", {}, "no reply");
    return RawReply{reply};
}

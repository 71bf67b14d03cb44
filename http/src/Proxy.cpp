#include "http/Proxy.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace {

// Appended to every no_proxy list that is not "*", so these hosts bypass the proxy too.
constexpr std::string_view kLoopbackHosts = "localhost,127.0.0.0/8,::1";
// libcurl's ports for a proxy named without one.
constexpr std::string_view kDefaultProxyPort = "1080";
// Used when the proxy itself is named with the https scheme.
constexpr std::string_view kDefaultHttpsProxyPort = "443";

// The first of the variables that is set and not empty (libcurl takes an empty
// one for unset).
std::optional<std::string_view> firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (const char* value = std::getenv(name); value && *value) return value;
    }
    return std::nullopt;
}

// Strips spaces and tabs only. An all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::uint32_t> ipv4Address(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        unsigned value = 256;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || value > 255 || end == text.data()) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        address = (address << 8) | value;
    }
    if (!text.empty()) return std::nullopt;
    return address;
}

// Matches whole labels only: "example.com" matches "a.example.com" but not "badexample.com".
bool endsWithLabel(std::string_view host, std::string_view domain) {
    return host == domain ||
           (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

// One entry of a no-proxy list against a lower-case host (IPv6 without brackets).
bool entryMatches(std::string_view entry, std::string_view host) {
    if (const auto slash = entry.find('/'); slash != std::string_view::npos) {
        const auto network = ipv4Address(entry.substr(0, slash));
        const auto address = ipv4Address(host);
        unsigned bits = 33;
        const std::string_view bitText = entry.substr(slash + 1);
        std::from_chars(bitText.data(), bitText.data() + bitText.size(), bits);
        if (!network || !address || bits > 32) return false;
        // Zero bits is handled apart because shifting a 32-bit value by 32 is undefined. Its mask
        // 0 matches every address.
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        return (*network & mask) == (*address & mask);
    }
    while (entry.starts_with('.')) entry.remove_prefix(1);
    return !entry.empty() && endsWithLabel(host, lowerText(entry));
}

bool listMatches(std::string_view list, std::string_view host) {
    // A lone "*" sends every host direct.
    if (trimmed(list) == "*") return true;
    std::size_t start = 0;
    while (start < list.size()) {
        // Entries are split on commas, spaces or tabs. Empty entries between separators never
        // match.
        const std::size_t end = std::min(list.find_first_of(", \t", start), list.size());
        if (entryMatches(list.substr(start, end - start), host)) return true;
        start = end + 1;
    }
    return false;
}

struct UrlParts {
    Text scheme;    // lower case
    Text userInfo;  // as written, without "@"
    Text host;      // lower case; an IPv6 address without its brackets
    Text port;      // empty when none
};

UrlParts urlParts(std::string_view url) {
    UrlParts parts;
    if (const auto separator = url.find("://"); separator != std::string_view::npos) {
        parts.scheme = lowerText(url.substr(0, separator));
        url.remove_prefix(separator + 3);
    }
    url = url.substr(0, url.find_first_of("/?#"));
    // The last '@' is used, so an '@' inside the user info stays in it.
    if (const auto at = url.rfind('@'); at != std::string_view::npos) {
        parts.userInfo = url.substr(0, at);
        url.remove_prefix(at + 1);
    }
    std::string_view host = url;
    if (url.starts_with('[')) {
        const auto close = url.find(']');
        host = url.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        url.remove_prefix(close == std::string_view::npos ? url.size() : close + 1);
    } else {
        host = url.substr(0, url.find(':'));
        url.remove_prefix(host.size());
    }
    parts.host = lowerText(host);
    if (url.starts_with(':')) parts.port = url.substr(1);
    return parts;
}

}  // namespace

Text noProxyHosts() {
    const std::optional<std::string_view> listed = firstSet({"no_proxy", "NO_PROXY"});
    // "*" is returned alone, because appending the loopback hosts would stop listMatches from
    // seeing a bare "*".
    if (listed && trimmed(*listed) == "*") return "*";
    if (!listed || trimmed(*listed).empty()) return Text(kLoopbackHosts);
    return concatText(*listed, ",", kLoopbackHosts);
}

Text environmentProxyFor(const Text& url) {
    const UrlParts target = urlParts(url);
    if (target.host.empty() || listMatches(noProxyHosts(), target.host)) return {};
    std::optional<std::string_view> proxy;
    if (target.scheme == "http") {
        // Only lower-case http_proxy is read for http. Schemes other than http and https get no
        // proxy.
        proxy = firstSet({"http_proxy", "all_proxy", "ALL_PROXY"});
    } else if (target.scheme == "https") {
        proxy = firstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    }
    if (!proxy) return {};
    const UrlParts server = urlParts(trimmed(*proxy));
    if (server.host.empty()) return {};
    const Text scheme = server.scheme.empty() ? Text("http") : server.scheme;
    const Text port = !server.port.empty() ? server.port
                      : scheme == "https"  ? Text(kDefaultHttpsProxyPort)
                                           : Text(kDefaultProxyPort);
    const bool ipv6 = server.host.find(':') != Text::npos;
    return scheme + "://" + (server.userInfo.empty() ? Text() : server.userInfo + "@") +
           (ipv6 ? "[" + server.host + "]" : server.host) + ":" + port;
}

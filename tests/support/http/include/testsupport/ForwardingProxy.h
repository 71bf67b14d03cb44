#pragma once
// A forwarding HTTP proxy on loopback for tests. It takes requests in absolute
// form ("GET http://service.test:8080/p HTTP/1.1"), sends each on to the loopback
// port its host name maps to and relays the reply; a host it does not know gets
// 502. It resolves no name, so tests can use names that exist nowhere (under
// .test) and still reach a loopback service through it. It forwards on the
// server's connection threads; url(), port() and requests() may be called from
// any thread.

#include <map>
#include <string>
#include <vector>

#include "testsupport/RawHttpServer.h"

class ForwardingProxy {
  public:
    // portsByHost maps lower-case host names (without port) to loopback ports.
    explicit ForwardingProxy(std::map<std::string, int> portsByHost);

    // "http://127.0.0.1:<port>", as http_proxy names it.
    std::string url() const;
    int port() const { return server_.port(); }
    // The requests the proxy received, as they arrived (in absolute form).
    std::vector<RawRequest> requests() const { return server_.requests(); }

  private:
    RawReply forward(const RawRequest& request) const;

    const std::map<std::string, int> portsByHost_;
    RawHttpServer server_;
};

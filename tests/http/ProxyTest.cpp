/*
 * Checks how a proxy is chosen from environment variables. In each case `only` unsets every proxy
 * variable and adds the case's own, and `ScopedEnvironment` applies that list. The test then
 * compares what `environmentProxyFor` returns for a URL, or what `noProxyHosts` returns, with the
 * expected text. The cases fix which variable applies to which scheme, how a proxy value is
 * normalised with a scheme and port, how no_proxy entries match hosts, and that loopback hosts
 * stay direct.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http/Proxy.h"
#include "testsupport/ScopedEnvironment.h"

namespace {

using Variables = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Every proxy variable unset but the given ones.
Variables only(const Variables& given) {
    // The given pairs come after the unset ones, so for a name in both lists the given value is
    // the later entry.
    Variables all = {{"http_proxy", {}}, {"HTTP_PROXY", {}}, {"https_proxy", {}}, {"HTTPS_PROXY", {}},
                     {"all_proxy", {}},  {"ALL_PROXY", {}},  {"no_proxy", {}},    {"NO_PROXY", {}}};
    all.insert(all.end(), given.begin(), given.end());
    return all;
}

TEST(EnvironmentProxy, PicksTheVariableLibcurlReadsForTheUrl) {
    struct Case {
        Variables set;
        Text url;
        Text proxy;
    };
    const std::vector<Case> cases = {
        {{}, "http://h.example/", ""},
        {{{"http_proxy", "proxy.example:3128"}}, "http://h.example/p?q", "http://proxy.example:3128"},
        {{{"http_proxy", "http://u:pw@Proxy.Example"}}, "http://h.example/", "http://u:pw@proxy.example:1080"},
        {{{"http_proxy", "[::2]:8080"}}, "http://h.example/", "http://[::2]:8080"},
        // Only the lower-case form counts for http, as libcurl has it.
        {{{"HTTP_PROXY", "p.example:1"}}, "http://h.example/", ""},
        {{{"https_proxy", "p.example:1"}}, "http://h.example/", ""},
        {{{"HTTPS_PROXY", "https://p.example"}}, "https://h.example/", "https://p.example:443"},
        {{{"ALL_PROXY", "socks5h://s.example:9050"}}, "http://h.example/", "socks5h://s.example:9050"},
        {{{"http_proxy", ""}, {"all_proxy", "a.example:2"}}, "http://h.example/", "http://a.example:2"},
        {{{"http_proxy", "p.example:1"}}, "ftp://h.example/", ""},
        // no_proxy, else NO_PROXY: names with the hosts under them, addresses, networks, "*".
        {{{"http_proxy", "p.example:1"}, {"no_proxy", "example"}}, "http://h.example/", ""},
        {{{"http_proxy", "p.example:1"}, {"no_proxy", "other, .h.example"}}, "http://H.Example:8080/", ""},
        {{{"http_proxy", "p.example:1"}, {"no_proxy", "ample"}}, "http://h.example/", "http://p.example:1"},
        {{{"http_proxy", "p.example:1"}, {"NO_PROXY", "10.0.0.0/8"}}, "http://10.1.2.3/", ""},
        {{{"http_proxy", "p.example:1"}, {"no_proxy", "10.0.0.0/8"}}, "http://11.1.2.3/", "http://p.example:1"},
        {{{"http_proxy", "p.example:1"}, {"no_proxy", " * "}}, "http://h.example/", ""},
        {{{"http_proxy", "p.example:1"}, {"no_proxy", ""}, {"NO_PROXY", "*"}}, "http://h.example/", ""},
        // Loopback hosts are always direct.
        {{{"http_proxy", "p.example:1"}}, "http://127.0.0.2:8080/", ""},
        {{{"http_proxy", "p.example:1"}}, "http://localhost/", ""},
        {{{"http_proxy", "p.example:1"}}, "http://demo.localhost/", ""},
        {{{"http_proxy", "p.example:1"}}, "http://[::1]:80/", ""},
        {{{"http_proxy", "p.example:1"}, {"no_proxy", "other.example"}}, "http://127.0.0.1/", ""},
    };
    for (const Case& c : cases) {
        // The trace names the URL and the variables, so a failing case in this loop can be told
        // apart from the others.
        SCOPED_TRACE(c.url + " " + testing::PrintToString(c.set));
        // The environment object lives only for this iteration, so each case's variables are in
        // force just for its own call.
        const ScopedEnvironment environment(only(c.set));
        EXPECT_EQ(environmentProxyFor(c.url), c.proxy);
    }
}

// libcurl's no-proxy list replaces the environment's, so the list the request
// routine hands it keeps the user's entries.
TEST(EnvironmentProxy, NoProxyListKeepsTheUsersEntriesBesideLoopback) {
    // Each case pairs variables with the expected list. no_proxy is used over NO_PROXY when both
    // are set, and the user's text is kept as written, spaces included. The loopback entries
    // follow after a comma. A lone "*" is returned by itself, since it already covers every host.
    const std::vector<std::pair<Variables, Text>> cases = {
        {{}, "localhost,127.0.0.0/8,::1"},
        {{{"NO_PROXY", "corp.example"}}, "corp.example,localhost,127.0.0.0/8,::1"},
        {{{"no_proxy", "a.example, b.example"}, {"NO_PROXY", "c.example"}},
         "a.example, b.example,localhost,127.0.0.0/8,::1"},
        {{{"no_proxy", "*"}}, "*"},
    };
    for (const auto& [set, list] : cases) {
        SCOPED_TRACE(testing::PrintToString(set));
        const ScopedEnvironment environment(only(set));
        EXPECT_EQ(noProxyHosts(), list);
    }
}

}  // namespace

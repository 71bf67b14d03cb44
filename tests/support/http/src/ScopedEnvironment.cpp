/*
 * Applies a list of environment variables through setenv and unsetenv and later undoes it: the
 * constructor saves each variable's earlier value, or its absence, before changing it, and the
 * destructor replays the saved list backwards.
 */
#include "testsupport/ScopedEnvironment.h"

#include <stdlib.h>

namespace {

void setVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(const std::vector<std::pair<std::string, std::optional<std::string>>>& variables) {
    for (const auto& [name, value] : variables) {
        const char* previous = getenv(name.c_str());
        // The text is copied now because the pointer from getenv need not outlive the next change
        // to that variable.
        previous_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        setVariable(name, value);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // Restoring in reverse order means a name listed twice ends with the value it had before its
    // first entry.
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) setVariable(it->first, it->second);
}

ScopedEnvironment proxyEnvironment(const std::optional<std::string>& httpProxy,
                                   const std::optional<std::string>& noProxy) {
    return ScopedEnvironment({{"http_proxy", httpProxy},
                              {"HTTP_PROXY", std::nullopt},
                              {"https_proxy", std::nullopt},
                              {"HTTPS_PROXY", std::nullopt},
                              {"all_proxy", std::nullopt},
                              {"ALL_PROXY", std::nullopt},
                              {"no_proxy", noProxy},
                              {"NO_PROXY", std::nullopt}});
}

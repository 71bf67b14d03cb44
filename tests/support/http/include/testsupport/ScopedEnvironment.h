#pragma once
// Sets or removes environment variables for the object's lifetime and restores
// what they were afterwards. Create it before any thread of the test reads them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnvironment {
  public:
    // Each variable gets its value, or is removed when the value is nullopt.
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::optional<std::string>>>& variables);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

// Every proxy variable (http_proxy, https_proxy, all_proxy, no_proxy, in both
// letter cases) removed, but http_proxy and no_proxy set when given.
ScopedEnvironment proxyEnvironment(const std::optional<std::string>& httpProxy,
                                   const std::optional<std::string>& noProxy = std::nullopt);

// One name in all 45 classes against the demo service on loopback: one
// trademark-query process with --delay 0 against 45 processes of the
// single-query form, as a script would run them. Both are whole processes, so
// start-up, the cookie store and the connections count as they do for a user.
//
//   build/bench/cli/bench_cli --benchmark_enable_random_interleaving=true --benchmark_repetitions=10

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "demo_fixture/DemoServiceProcess.h"
#include "demo_fixture/Process.h"
#include "testsupport/TempDir.h"

namespace {

constexpr const char* kName = "vorn";

// The service and the cookie store's folder, shared by every run.
struct Setup {
    TempDir dir;
    DemoServiceProcess service;
    std::map<std::string, std::string> environment{{"XDG_DATA_HOME", (dir.path() / "data").string()}};
};

Setup& setup() {
    static Setup instance;
    return instance;
}

bool runQuery(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--host", setup().service.host()};
    all.insert(all.end(), args.begin(), args.end());
    const ProcessResult result = runProcess(TRADEMARK_QUERY_PATH, all, setup().environment);
    return !result.timedOut && (result.exitCode == 0 || result.exitCode == 1);
}

void BM_OneProcessAllClasses(benchmark::State& state) {
    for (auto _ : state) {
        if (!runQuery({"--delay", "0", "--class", "all", kName})) state.SkipWithError("the batch failed");
    }
}

void BM_SingleQueryProcesses(benchmark::State& state) {
    for (auto _ : state) {
        for (int classNumber = 1; classNumber <= 45; ++classNumber) {
            if (!runQuery({std::to_string(classNumber), kName})) state.SkipWithError("a query failed");
        }
    }
}

BENCHMARK(BM_OneProcessAllClasses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SingleQueryProcesses)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (setup().service.port() == 0) {
        std::fprintf(stderr, "the demo service did not start: %s\n", setup().service.startError().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Speed of the desktop program against the demo service, each figure beside its
// anchor in the same run:
// - a cross-thread toolkit call and the busy animation;
// - press to last row for 50 hits against the bare POST, and for 2,000 hits
//   against the command-line program's whole run of the same query;
// - the UI thread's longest stall in each of ten 2,000-hit queries;
// - filling the list with 2,000 and 10,000 rows with the accessibility layer on
//   against the same fill with it off.
// Start to window shown has its own driver (window_start_bench.py), since it
// needs fresh processes.
//
//   xvfb-run -a build/bench/app/bench_app --benchmark_enable_random_interleaving=true
//       --benchmark_repetitions=5
//
// For the accessibility figures with the desktop's accessibility bridge on the
// bus, as a screen reader has it, run the same under
// `dbus-run-session -- env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ...`.
// The service serves "Ventriqox" in class 42 (50 hits), "Quorvelyn" in class 35
// (2,000) and "Tessivane" in class 36 (10,000).

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationShell.h"
#include "app/DesktopSetup.h"
#include "demo_fixture/DemoServiceProcess.h"
#include "demo_fixture/Process.h"
#include "http/Fetch.h"
#include "testsupport/TempDataHome.h"
#include "text/CodePage.h"
#include "text/UrlCodec.h"

namespace {

DemoServiceProcess* gService = nullptr;
ApplicationShell* gShell = nullptr;
std::string gDataHome;

// Runs the event loop until the condition holds, looking at it every millisecond.
void runUntil(const std::function<bool()>& condition) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    check.start(1);
    if (!condition()) loop.exec();
}

// Records the longest gap between the firings of a 1 ms timer on the UI thread.
class StallMeter {
  public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start(1);
    }
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Runs a worker doing the routine while the UI thread handles its calls.
void runOnWorker(const std::function<void()>& routine) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        routine();
        done = true;
    });
    runUntil([&] { return done.load(); });
    worker.join();
}

void BM_CrossThreadCall(benchmark::State& state) {
    QtToolkit& toolkit = gShell->toolkit();
    constexpr int kCalls = 1000;
    for (auto _ : state) {
        runOnWorker([&] {
            for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(toolkit.currentRow());
        });
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CrossThreadCall)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BusyIndicator(benchmark::State& state) {
    QtToolkit& toolkit = gShell->toolkit();
    double longestStall = 0;
    for (auto _ : state) {
        const StallMeter meter;
        runOnWorker([&] { showBusyIndicator(toolkit); });
        longestStall = std::max(longestStall, meter.longestMs());
    }
    toolkit.setVisible(Control::busyLabel, false);
    toolkit.setVisible(Control::busyProgress, false);
    state.counters["longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_BusyIndicator)->Unit(benchmark::kMillisecond)->UseRealTime();

FetchParams searchParams(const std::string& name, int classNumber) {
    FetchParams params;
    params.url = searchEndpoint(gService->host());
    params.method = "POST";
    params.body = "brand_name=" + urlEncode(name, false, true) + "&type=" + std::to_string(classNumber);
    params.noRedirect = true;
    return params;
}

void BM_BarePost50(benchmark::State& state) {
    for (auto _ : state) {
        FetchParams params = searchParams("Ventriqox", 42);
        benchmark::DoNotOptimize(fetchText(params));
    }
}
BENCHMARK(BM_BarePost50)->Unit(benchmark::kMillisecond)->UseRealTime();

// A query of the sample set: the name, the class's index in the class box and its hits.
struct Query {
    const char* name;
    int classIndex;
    int classNumber;
    int rows;
};
constexpr Query kQuery50{"Ventriqox", 41, 42, 50};
constexpr Query kQuery2000{"Quorvelyn", 34, 35, 2000};
constexpr Query kQuery10000{"Tessivane", 35, 36, 10000};

const Query& queryOf(int rows) { return rows == 50 ? kQuery50 : rows == 2000 ? kQuery2000 : kQuery10000; }

// Press to last row; the event loop runs as in the program. With listFocused the
// keyboard focus goes to the list after the press, as a keyboard user moves there
// to read the hits as they come.
bool pressAndWait(const Query& query, bool listFocused = false) {
    MainWindow& window = gShell->window();
    window.classCombo().setCurrentIndex(query.classIndex);
    window.nameEdit().setText(QString::fromUtf8(query.name));
    QTest::mouseClick(&window.queryButton(), Qt::LeftButton);
    if (listFocused) {
        window.activateWindow();
        window.resultList().setFocus(Qt::TabFocusReason);
        (void)QTest::qWaitForWindowActive(&window);
    }
    runUntil([&] { return !gShell->runner().busy(); });
    return window.resultList().model()->rowCount() == query.rows;
}

// Press to last row for a query of the sample set.
void BM_PressToLastRow(benchmark::State& state) {
    const Query& query = queryOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!pressAndWait(query)) state.SkipWithError("the list did not get every row");
    }
    state.counters["rss_after_MiB"] = static_cast<double>(residentKilobytes()) / 1024.0;
}
BENCHMARK(BM_PressToLastRow)->Arg(50)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor of press to last row: the command-line program's whole run of the
// same query, as a process.
void BM_CliWholeRun(benchmark::State& state) {
    const Query& query = queryOf(static_cast<int>(state.range(0)));
    const std::vector<std::string> args{"--host", gService->host(), std::to_string(query.classNumber), query.name};
    for (auto _ : state) {
        const ProcessResult result = runProcess(TRADEMARK_QUERY_PATH, args, {{"XDG_DATA_HOME", gDataHome}});
        if (result.exitCode != 0) state.SkipWithError("the command-line run failed");
    }
}
BENCHMARK(BM_CliWholeRun)->Arg(50)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The UI thread's longest stall in each of ten 2,000-hit queries: the lowest, the
// median and the highest of the ten.
void BM_StallsOverTenQueries(benchmark::State& state) {
    std::vector<double> stalls;
    for (auto _ : state) {
        const StallMeter meter;
        if (!pressAndWait(kQuery2000)) state.SkipWithError("the list did not get every row");
        stalls.push_back(meter.longestMs());
    }
    std::sort(stalls.begin(), stalls.end());
    state.counters["stall_min_ms"] = stalls.front();
    state.counters["stall_median_ms"] = stalls[stalls.size() / 2];
    state.counters["stall_max_ms"] = stalls.back();
}
BENCHMARK(BM_StallsOverTenQueries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Press to last row with the accessibility layer on (second argument 1) or off.
// With it on, every change of the list reaches the accessibility tree, as for a
// user of a screen reader.
void BM_FillWithAccessibility(benchmark::State& state) {
    const Query& query = queryOf(static_cast<int>(state.range(0)));
    const bool accessible = state.range(1) != 0;
    for (auto _ : state) {
        QAccessible::setActive(accessible);
        const bool filled = pressAndWait(query, true);
        QAccessible::setActive(false);
        if (!filled) state.SkipWithError("the list did not get every row");
    }
}
BENCHMARK(BM_FillWithAccessibility)->ArgsProduct({{2000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const TempDataHome dataHome;
    gDataHome = dataHome.path().string();
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    drawWithoutOpenGl();
    QApplication application(argc, argv);

    // The bundled sample set, plus a 10,000-hit series.
    const std::string sample = (dataHome.path() / "sample.tsv").string();
    {
        std::ofstream data(sample);
        data << "@series\t42\tVentriqox\t50\t50000001\tSample Software Co\n"
                "@series\t35\tQuorvelyn\t2000\t60000001\tSample Agency Co\n"
                "@series\t36\tTessivane\t10000\t70000001\tSample Insurance Co\n";
    }
    DemoServiceProcess service({"--data", sample});
    if (service.port() == 0) {
        std::fprintf(stderr, "demo service: %s\n", service.startError().c_str());
        return 1;
    }
    gService = &service;

    ApplicationShell shell(service.host(), QStringLiteral(TRADEMARK_BUILT_DETAIL_VIEW_MODULE));
    shell.window().show();
    if (!QTest::qWaitForWindowExposed(&shell.window())) return 1;
    gShell = &shell;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gShell = nullptr;
    return 0;
}

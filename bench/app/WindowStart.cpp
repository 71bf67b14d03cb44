// The program's window started as the program starts it, for window_start_bench.py.
//
//   bench_window_start [--launched-at NS] [--view-before-show]
//       prints "shown_ms: N" (launch to the end of the first paint) and
//       "view_ms: N" (launch to the browser view's creation), then exits.
//   bench_window_start --first-page [--view-before-show]
//       runs a 50-hit query against the demo service, clicks a row and prints
//       "first_page_ms: N", the click to the detail page loaded.
//
// --view-before-show makes the browser view before the window is shown, and
// --with-opengl leaves Qt to open its OpenGL context at start, as the program
// used to: together the anchor of the first detail page.

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "ShownClock.h"
#include "app/ApplicationShell.h"
#include "app/BrowserCookies.h"
#include "app/DesktopSetup.h"
#include "demo_fixture/DemoServiceProcess.h"
#include "testsupport/TempDataHome.h"

namespace {

bool hasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) return true;
    }
    return false;
}

// Click on a row of a filled list to the detail page loaded, in ms; -1 on failure.
double firstDetailPage(ApplicationShell& shell) {
    MainWindow& window = shell.window();
    window.classCombo().setCurrentIndex(41);
    window.nameEdit().setText(QStringLiteral("Ventriqox"));
    QTest::mouseClick(&window.queryButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !shell.runner().busy(); }, 30000)) return -1;
    ResultList& list = window.resultList();
    if (list.model()->rowCount() != 50) return -1;
    if (window.detailView() == nullptr) return -1;
    QSignalSpy loaded(&window.detailView()->widget(), SIGNAL(loadFinished(bool)));
    const auto clicked = std::chrono::steady_clock::now();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(2, 0)).center());
    if (!QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 30000) || !loaded.first().first().toBool()) return -1;
    return msSince(clicked);
}

}  // namespace

int main(int argc, char** argv) {
    const auto launched = launchTime(argc, argv);
    const bool viewBeforeShow = hasFlag(argc, argv, "--view-before-show");
    const bool firstPage = hasFlag(argc, argv, "--first-page");
    const TempDataHome dataHome;
    std::optional<DemoServiceProcess> service;
    if (firstPage) {
        service.emplace();
        if (service->port() == 0) {
            std::fprintf(stderr, "demo service: %s\n", service->startError().c_str());
            return 1;
        }
    }
    const Text host = service ? service->host() : Text("127.0.0.1:1");

    // As the program's entry goes.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!hasFlag(argc, argv, "--with-opengl")) drawWithoutOpenGl();
    QApplication application(argc, argv);
    setDesktopIdentity();
    const ChineseQtTexts chineseTexts;
    followRequestProxy(searchEndpoint(host));
    ApplicationShell shell(host, QStringLiteral(TRADEMARK_BUILT_DETAIL_VIEW_MODULE));
    MainWindow& window = shell.window();
    QObject::connect(&window, &MainWindow::firstPainted, &application, [] { useThemeIcon(); });
    if (viewBeforeShow) window.detailView();

    int status = 0;
    std::optional<FirstPaint> firstPaint;
    if (firstPage) {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return 1;
        const double ms = firstDetailPage(shell);
        std::printf("first_page_ms: %.2f\n", ms);
        return ms < 0 ? 1 : 0;
    }
    QObject::connect(&window, &MainWindow::detailViewCreated, &window,
                     [&] { std::printf("view_ms: %.2f\n", msSince(launched)); });
    firstPaint.emplace(window, [&] {
        std::printf("shown_ms: %.2f\n", msSince(launched));
        // The view follows the first paint; the run ends once it is there.
        QTimer::singleShot(0, &window, [&] {
            if (!window.hasDetailView()) status = 1;
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
    window.show();
    QApplication::exec();
    return status;
}

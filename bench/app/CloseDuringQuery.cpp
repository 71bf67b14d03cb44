// The desktop program (runProgram and the exit hooks, as main runs them) driven
// from inside its event loop: it picks the first class, types a name, presses the
// query button and, after the given delay, closes the window. It prints the moment
// of the close on the monotonic clock, so that a script can time close to exit, and
// whether the query was still going then.
//
//     bench_close_during_query HOST[:PORT] DELAY_MS NAME

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/ExitHooks.h"
#include "app/MainWindow.h"
#include "app/ProgramEntry.h"

namespace {

int gDelayMs = 1500;
QString gName;

MainWindow* mainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget); window != nullptr && window->isVisible()) return window;
    }
    return nullptr;
}

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Queued at start-up; runs once the event loop runs, the window shown by then.
void drive() {
    QTimer::singleShot(0, [] {
        MainWindow* window = mainWindow();
        if (window == nullptr) {
            std::fprintf(stderr, "no window\n");
            QCoreApplication::exit(1);
            return;
        }
        window->classCombo().setCurrentIndex(0);
        window->nameEdit().setText(gName);
        QTest::mouseClick(&window->queryButton(), Qt::LeftButton);
        QTimer::singleShot(gDelayMs, [] {
            MainWindow* shown = mainWindow();
            // The busy indicator stays up from the press until the query has an answer.
            const bool running = shown != nullptr && shown->busyLabel().isVisible();
            std::printf("closed %lld %s\n", monotonicNanoseconds(), running ? "running" : "over");
            std::fflush(stdout);
            if (shown != nullptr) shown->close();
        });
    });
}
Q_COREAPP_STARTUP_FUNCTION(drive)

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s HOST[:PORT] DELAY_MS NAME\n", argv[0]);
        return 2;
    }
    gDelayMs = std::stoi(argv[2]);
    gName = QString::fromUtf8(argv[3]);
    const int exitCode = runProgram(argv[1], QStringLiteral(TRADEMARK_BUILT_DETAIL_VIEW_MODULE));
    runExitHooks();
    return exitCode;
}

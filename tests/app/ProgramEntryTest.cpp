// The whole program in this process: programEntry with its own application object,
// driven from inside its event loop, then the exit hooks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "FakeService.h"
#include "GuiTestEnvironment.h"
#include "app/ExitHooks.h"
#include "app/MainWindow.h"
#include "app/ProgramEntry.h"
#include "buildinfo/DesktopEntry.h"
#include "query/QueryRun.h"
#include "testsupport/TempDir.h"

namespace {

FakeService* gService = nullptr;
bool gDriverSawStartState = false;
bool gDriverSawDesktopSetup = false;
bool gDriverClosed = false;
QElapsedTimer gSinceClose;

MainWindow* mainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget); window != nullptr && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// Polls every few milliseconds on the UI thread until step returns true.
void every(int ms, std::function<bool()> step) {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
        if (step()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(ms);
}

// Once the application object exists: wait for the window, start a query that the
// service holds, and close the window while the run waits for its reply.
void driveProgram() {
    if (gService == nullptr) {
        return;
    }
    every(5, [] {
        MainWindow* window = mainWindow();
        if (window == nullptr) {
            return false;
        }
        gDriverSawStartState = window->classCombo().count() == 45 && window->classCombo().currentIndex() == -1;
        // The entry names the program for the desktop and installs Qt's Chinese texts.
        const QMessageBox box(QMessageBox::Critical, "caption", "text", QMessageBox::Ok);
        gDriverSawDesktopSetup = QGuiApplication::desktopFileName().toStdString() == kDesktopFileName &&
                                 !QApplication::windowIcon().isNull() &&
                                 box.button(QMessageBox::Ok)->text() == QString::fromUtf8("确定");
        window->classCombo().setCurrentIndex(0);
        window->nameEdit().setText("slow");
        QTest::mouseClick(&window->queryButton(), Qt::LeftButton);
        every(5, [] {
            if (gService->heldCount() != 1) {
                return false;
            }
            gSinceClose.start();
            gDriverClosed = true;
            if (MainWindow* shown = mainWindow()) {
                shown->close();
            }
            return true;
        });
        return true;
    });
}
Q_COREAPP_STARTUP_FUNCTION(driveProgram)

TEST(ProgramEntry, ClosingDuringAQueryEndsTheLoopAndTheExitHookFreesTheGlobals) {
    const TempDir dataHome;
    setGuiTestEnvironment(QString::fromStdString(dataHome.path().string()));
    FakeService service;
    service.holdName("slow");
    gService = &service;

    EXPECT_EQ(runProgram(service.host(), QStringLiteral(TRADEMARK_BUILT_DETAIL_VIEW_MODULE)), 0);
    const qint64 closeToReturnMs = gSinceClose.elapsed();
    gService = nullptr;
    EXPECT_TRUE(gDriverSawStartState);
    EXPECT_TRUE(gDriverSawDesktopSetup);
    ASSERT_TRUE(gDriverClosed);
    EXPECT_EQ(service.heldCount(), 1) << "the program ended without waiting for the reply";
    RecordProperty("close_to_return_ms", static_cast<int>(closeToReturnMs));

    EXPECT_EQ(gClassNumberValue(), "1");
    runExitHooks();
    EXPECT_EQ(gClassNumberValue(), "");
    EXPECT_EQ(gResultHtmlValue(), "");
}

}  // namespace

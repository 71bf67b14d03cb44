#include "app/ProgramEntry.h"

#include <QApplication>

#include "app/ApplicationShell.h"
#include "app/BrowserCookies.h"
#include "app/DesktopSetup.h"
#include "app/DetailView.h"
#include "app/ExitHooks.h"
#include "buildinfo/ServiceHost.h"
#include "query/QueryRun.h"

int programEntry() { return runProgram(Text(kServiceHost)); }

int runProgram(const Text& host, const QString& detailViewModule) {
    // The program reads no command line; Qt gets the program name only.
    static int argc = 1;
    static char programName[] = "trademark-search";
    static char* argv[] = {programName, nullptr};

    // The browser engine, loaded with the detail view once the window is shown,
    // shares OpenGL contexts with the widgets; this has to be settled before the
    // application object exists, as has the drawing.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    drawWithoutOpenGl();
    QApplication application(argc, argv);
    // Message boxes of a query are windows of their own; closing the main window
    // ends the program whether or not one is open.
    QApplication::setQuitOnLastWindowClosed(false);

    setDesktopIdentity();
    const ChineseQtTexts chineseTexts;

    registerExitHook(&releaseGlobals);
    followRequestProxy(searchEndpoint(host));

    ApplicationShell shell(host, detailViewModule.isEmpty() ? programDetailViewModule() : detailViewModule);
    QObject::connect(&shell.window(), &MainWindow::closed, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&shell.window(), &MainWindow::firstPainted, &application, [] { useThemeIcon(); });
    shell.window().show();
    QApplication::exec();
    return 0;
}

// Test main for the GUI tests: one QApplication for the whole run, in the
// environment setGuiTestEnvironment describes.

#include <gtest/gtest.h>

#include <QApplication>

#include "GuiTestEnvironment.h"
#include "app/DesktopSetup.h"
#include "testsupport/TempDir.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }

    const TempDir dataHome;
    setGuiTestEnvironment(QString::fromStdString(dataHome.path().string()));

    // Drawn as the program draws.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    drawWithoutOpenGl();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Prepares the process environment for the GUI tests, changing variables only before the
 * application object exists.
 */
#include "GuiTestEnvironment.h"

#include <QtGlobal>

void setGuiTestEnvironment(const QString& dataHome) {
    qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
    // Values already set by the caller are kept; only missing ones get the test defaults.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    }
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        qunsetenv(proxy);
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus");
    qunsetenv("QT_ACCESSIBILITY");
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    qputenv("NO_AT_BRIDGE", "1");
}

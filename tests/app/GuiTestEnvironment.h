#pragma once
// The environment every GUI test process sets up before its application object.

#include <QString>

// Points XDG_DATA_HOME at dataHome (never the user's real cookie store), runs the
// browser engine without its sandbox under a virtual X server, sends requests
// straight to loopback, and keeps Qt off the session bus.
//
// The session bus: Qt's accessibility bridge and platform theme ask it for the
// accessibility bus and the desktop's settings, and wait for the answer. Under a
// virtual X server without a working bus (or with a bus whose accessibility
// launcher starts slowly, as under the sanitizers) that wait blocked the UI
// thread, at random, when the class list opened. With an address that cannot be
// connected to, every such request fails at once.
void setGuiTestEnvironment(const QString& dataHome);

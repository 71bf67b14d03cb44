#pragma once
// The operating-system calls of the http module, in one place: where per-user
// data lives. Linux and Windows branches live in Platform.cpp.

#include <filesystem>

// The folder per-user application data goes under; empty when the system names
// none. Elsewhere than on Windows: $XDG_DATA_HOME when it is an absolute path,
// else .local/share in the user's home folder ($HOME when set and not empty,
// else the home folder of the user's account). On Windows: the user's local
// application data folder (%LOCALAPPDATA%), which is the user's alone.
std::filesystem::path userDataFolder();

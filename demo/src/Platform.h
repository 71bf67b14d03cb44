#pragma once
// The operating-system calls of the demo service, in one place: the requests to
// stop it (Ctrl-C and SIGTERM; on Windows Ctrl-C, Ctrl-Break and closing the
// console window). Linux and Windows branches live in Platform.cpp.

// Makes stop requests wait for waitForStopRequest instead of ending the process,
// and lets a write to a closed connection fail instead of ending it. Call it on
// the main thread before any other thread starts, so that every thread inherits
// the setting.
void catchStopRequests();

// Blocks the calling thread until a stop request arrives (true) or
// releaseStopWait is called (false). One thread waits at a time.
bool waitForStopRequest();

// Makes a waiting (or the next) waitForStopRequest return false. Any thread.
void releaseStopWait();

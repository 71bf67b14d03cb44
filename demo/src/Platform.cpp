#include "Platform.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// Set before the waiter is woken by releaseStopWait, so it can tell the two apart.
std::atomic<bool> gReleased{false};

}  // namespace

#ifdef _WIN32

namespace {

// Manual reset: set once, it stays set for the one waiter.
HANDLE gStopEvent = nullptr;

// Runs on a thread the system starts for the console event.
BOOL WINAPI onConsoleControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            SetEvent(gStopEvent);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void catchStopRequests() {
    gStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (gStopEvent != nullptr) SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool waitForStopRequest() {
    if (gStopEvent == nullptr) return false;
    WaitForSingleObject(gStopEvent, INFINITE);
    return !gReleased.load();
}

void releaseStopWait() {
    gReleased.store(true);
    if (gStopEvent != nullptr) SetEvent(gStopEvent);
}

#else

namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

void catchStopRequests() {
    // The signals stay pending until the waiting thread takes them, so no server
    // thread is ever interrupted by one.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool waitForStopRequest() {
    const sigset_t signals = stopSignals();
    int signalNumber = 0;
    sigwait(&signals, &signalNumber);
    return !gReleased.load();
}

void releaseStopWait() {
    gReleased.store(true);
    // Sent to the process, so the thread waiting in sigwait takes it.
    kill(getpid(), SIGTERM);
}

#endif

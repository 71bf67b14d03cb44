#include "Platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
// windows.h first: shellapi.h needs its types.
#include <windows.h>
// The C runtime's file modes and the command-line splitter.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

constexpr int kDefaultColumns = 80;

// Set by the Ctrl-C handler; lock-free, so the handler may write it.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

int columnsFromEnvironment() {
    const char* columns = std::getenv("COLUMNS");
    const int value = columns ? std::atoi(columns) : 0;
    return value > 0 ? value : kDefaultColumns;
}

}  // namespace

bool interruptRequested() { return gInterrupted.load(); }

#ifdef _WIN32

namespace {

// Signalled by the console control handler, which runs on a thread of its own.
HANDLE gWakeEvent = nullptr;

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    // A second Ctrl-C goes on to the default handler, which ends the process.
    if (gInterrupted.exchange(true)) return FALSE;
    if (gWakeEvent != nullptr) SetEvent(gWakeEvent);
    return TRUE;
}

std::string toUtf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size) - 1);  // the terminating zero
    return out;
}

HANDLE handleOf(StandardStream stream) {
    return GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

std::vector<std::string> commandLineArguments(int /*argc*/, char** /*argv*/) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return args;
}

void useUtf8StandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    // The progress line is redrawn with "\r" and "ESC [K".
    for (const StandardStream stream : {StandardStream::output, StandardStream::error}) {
        const HANDLE handle = handleOf(stream);
        DWORD mode = 0;
        if (GetConsoleMode(handle, &mode)) SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

bool isTerminal(StandardStream stream) {
    return _isatty(_fileno(stream == StandardStream::output ? stdout : stderr)) != 0;
}

int terminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(handleOf(StandardStream::error), &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    return columnsFromEnvironment();
}

void catchInterrupt() {
    if (gWakeEvent == nullptr) gWakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool pauseUnlessInterrupted(std::chrono::milliseconds duration) {
    if (gInterrupted.load()) return false;
    if (duration.count() <= 0) return true;
    if (gWakeEvent == nullptr) {
        Sleep(static_cast<DWORD>(duration.count()));
    } else {
        WaitForSingleObject(gWakeEvent, static_cast<DWORD>(duration.count()));
    }
    return !gInterrupted.load();
}

#else

namespace {

// The handler writes a byte here so that a pause waiting in poll() wakes at once.
int gWakePipe[2] = {-1, -1};

extern "C" void onInterrupt(int) {
    const int savedErrno = errno;
    gInterrupted.store(true);
    if (gWakePipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = write(gWakePipe[1], "x", 1);
    }
    errno = savedErrno;
}

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void useUtf8StandardStreams() {}

bool isTerminal(StandardStream stream) {
    return isatty(stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

int terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return columnsFromEnvironment();
}

void catchInterrupt() {
    if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) gWakePipe[0] = gWakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the second Ctrl-C finds the default action again.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

bool pauseUnlessInterrupted(std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    while (!gInterrupted.load()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return true;
        pollfd wake{gWakePipe[0], POLLIN, 0};
        // Without the pipe (it could not be made) poll() just sleeps; Ctrl-C still
        // interrupts it with EINTR.
        poll(&wake, gWakePipe[0] >= 0 ? 1 : 0, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    }
    return false;
}

#endif

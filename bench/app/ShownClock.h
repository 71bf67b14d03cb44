#pragma once
// Start to window shown, for the window start benchmarks: from the moment the
// driver launched the process (--launched-at NS, the monotonic clock in
// nanoseconds, which std::chrono::steady_clock reads on Linux) to the end of
// the window's first paint.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

// The launch time the driver passed, or now when it passed none.
inline std::chrono::steady_clock::time_point launchTime(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--launched-at") == 0) {
            return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(std::atoll(argv[i + 1])));
        }
    }
    return std::chrono::steady_clock::now();
}

inline double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Calls shown() once the window's first paint has reached the screen: the
// window's first paint event posts a call, which runs after the paint is flushed.
class FirstPaint final : public QObject {
  public:
    FirstPaint(QObject& window, std::function<void()> shown) : shown_(std::move(shown)) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, shown_);
        }
        return false;
    }

  private:
    std::function<void()> shown_;
    bool seen_ = false;
};

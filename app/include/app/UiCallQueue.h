#pragma once
// Hands work from other threads to the UI thread, in the order it was handed over:
// calls the caller waits for (giving up as soon as its work is cancelled) and
// writes it does not wait for.

#include <QObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "cancel/CancelToken.h"

// The meeting point of a waiting thread and the UI thread for one piece of work.
// The waiting thread sleeps until the work is finished or its work is cancelled;
// either event wakes it.
class Handshake {
  public:
    void finish();
    // True once finished; false, and the work abandoned, as soon as token (may be
    // null) is cancelled or the work was abandoned.
    bool wait(const CancelToken* token);
    // Called by the UI thread before it starts the work: false when the waiting
    // thread has given up or the work's stop (of its caller's token) was requested
    // in the meantime.
    bool claim(const std::stop_token& stop);
    // Gives the work up from the UI thread's side: a waiting thread returns false.
    void abandon();

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool finished_ = false;
    bool abandoned_ = false;
};

class UiCallQueue final : public QObject {
    Q_OBJECT

  public:
    // How long the UI thread stays with the queue once woken. A worker hands over
    // its calls one after another with only microseconds of its own work in between
    // (the rows of a reply, the busy animation). Waking the UI thread from its event
    // wait costs far more than most calls, so once woken the UI thread keeps taking
    // calls while they come at most gap apart, and for at most budget in one go,
    // after which its timers, input and painting take their turn before it goes on
    // with the rest.
    struct TimeSlice {
        std::chrono::microseconds gap{200};
        std::chrono::microseconds budget{1000};
    };

    // Lives on the thread that builds it, the UI thread.
    UiCallQueue() = default;

    bool isUiThread() const { return QThread::currentThread() == thread(); }

    // Called on the UI thread before each piece of work another thread handed over.
    void setBeforeEachCall(std::function<void()> hook) { beforeEachCall_ = std::move(hook); }
    // Called on the handing thread each time a call has been queued for the UI
    // thread (for tests that act once a call waits). Set before other threads call.
    void setAfterEachQueued(std::function<void()> hook) { afterEachQueued_ = std::move(hook); }
    // UI thread only; takes effect at the next wake-up. A zero budget runs one piece
    // of work per wake-up.
    void setTimeSlice(TimeSlice slice) { slice_ = slice; }

    // From now on every call of another thread returns its whenCancelled at once,
    // and calls queued and not yet run are given up, their callers woken. For the
    // end of the window's life: no thread is left waiting for a UI thread that will
    // not take its call.
    void close();

    // operation() on the UI thread, its result returned. From the UI thread itself
    // it runs at once. From another thread the caller waits; when its work (the
    // thread's current CancelToken) is cancelled before operation has run, it
    // returns whenCancelled and operation never runs.
    template <typename Result, typename Operation>
    Result call(Operation operation, Result whenCancelled);

    // Queues operation for the UI thread without waiting for it.
    void post(std::function<void()> operation);

    // A write of the calling thread's work: on the UI thread it runs at once; from
    // another thread it is queued behind that thread's earlier calls and the caller
    // goes on. When the work (the thread's current CancelToken) is cancelled before
    // the UI thread gets to it, operation never runs and whenDropped (may be empty)
    // runs instead, on whichever thread finds the cancel. A later call() of the same
    // thread returns only after the write has run or been dropped.
    void write(std::function<void()> operation, std::function<void()> whenDropped = {});

  private slots:
    void runQueued();

  private:
    struct Queued {
        // Of the caller's token; a default one never stops.
        std::stop_token stop;
        Handshake handshake;
        std::function<void()> run;
        std::function<void()> dropped;
    };

    // A queue item for the caller's work, carrying the stop state of its token so
    // that the UI thread can drop it; null when that work is cancelled already.
    static std::shared_ptr<Queued> queuedFor(const CancelToken* token);
    // False, and nothing queued, once the queue is closed.
    bool enqueue(std::shared_ptr<Queued> queued);
    void wakeUiThread();
    // Runs taken from its front until the slice ends; returns false, with what is
    // left still in taken, when it ended first.
    bool runTaken(std::deque<std::shared_ptr<Queued>>& taken, std::chrono::steady_clock::time_point sliceEnd);

    std::function<void()> beforeEachCall_;
    std::function<void()> afterEachQueued_;
    TimeSlice slice_;
    std::mutex mutex_;
    // Signalled when work is queued, for a UI thread waiting for more within its slice.
    std::condition_variable workQueued_;
    std::deque<std::shared_ptr<Queued>> queue_;
    // True while runQueued is looking for more work; new work then needs no wake-up.
    bool draining_ = false;
    bool closed_ = false;
};

template <typename Result, typename Operation>
Result UiCallQueue::call(Operation operation, Result whenCancelled) {
    if (isUiThread()) {
        return operation();
    }
    const CancelToken* token = CancelToken::current();
    const std::shared_ptr<Queued> queued = queuedFor(token);
    if (!queued) {
        return whenCancelled;
    }
    // The result lives beside the queued work, so work that runs after its caller
    // gave up writes into memory that is still there.
    auto result = std::make_shared<std::optional<Result>>();
    queued->run = [result, operation = std::move(operation)]() mutable { result->emplace(operation()); };
    if (!enqueue(queued) || !queued->handshake.wait(token)) {
        return whenCancelled;
    }
    return std::move(**result);
}

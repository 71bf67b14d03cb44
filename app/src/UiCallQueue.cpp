#include "app/UiCallQueue.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace {

// Most queued calls the UI thread takes from the queue at once.
constexpr std::size_t kDrainBatch = 256;

}  // namespace

void Handshake::finish() {
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

bool Handshake::wait(const CancelToken* token) {
    std::unique_lock lock(mutex_);
    // A default stop token never stops: a caller without work to cancel waits for
    // the end of the work alone.
    const std::stop_token stop = token != nullptr ? token->stopToken() : std::stop_token();
    changed_.wait(lock, stop, [this] { return finished_ || abandoned_; });
    if (finished_) {
        return true;
    }
    abandoned_ = true;
    return false;
}

bool Handshake::claim(const std::stop_token& stop) {
    {
        const std::lock_guard lock(mutex_);
        if (!abandoned_ && !stop.stop_requested()) {
            return true;
        }
        abandoned_ = true;
    }
    changed_.notify_all();
    return false;
}

void Handshake::abandon() {
    {
        const std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        abandoned_ = true;
    }
    changed_.notify_all();
}

void UiCallQueue::post(std::function<void()> operation) {
    auto queued = std::make_shared<Queued>();
    queued->run = std::move(operation);
    enqueue(std::move(queued));
}

std::shared_ptr<UiCallQueue::Queued> UiCallQueue::queuedFor(const CancelToken* token) {
    if (token != nullptr && token->cancelled()) {
        return nullptr;
    }
    auto queued = std::make_shared<Queued>();
    if (token != nullptr) {
        // The stop state outlives the token, so work still queued when its caller
        // has ended and dropped its token can still be checked.
        queued->stop = token->stopToken();
    }
    return queued;
}

void UiCallQueue::write(std::function<void()> operation, std::function<void()> whenDropped) {
    if (isUiThread()) {
        operation();
        return;
    }
    const std::shared_ptr<Queued> queued = queuedFor(CancelToken::current());
    if (!queued) {
        if (whenDropped) {
            whenDropped();
        }
        return;
    }
    queued->run = std::move(operation);
    queued->dropped = std::move(whenDropped);
    enqueue(std::move(queued));
}

bool UiCallQueue::enqueue(std::shared_ptr<Queued> queued) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        wake = queue_.empty() && !draining_;
        queue_.push_back(std::move(queued));
    }
    // One wake-up for a queue that was empty and not being drained; the UI thread
    // then takes whatever is queued by the time it runs. While it drains, it may
    // be waiting for this very call.
    if (wake) {
        wakeUiThread();
    } else {
        workQueued_.notify_one();
    }
    if (afterEachQueued_) {
        afterEachQueued_();
    }
    return true;
}

void UiCallQueue::close() {
    std::deque<std::shared_ptr<Queued>> left;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        left.swap(queue_);
    }
    for (const auto& queued : left) {
        queued->handshake.abandon();
    }
}

void UiCallQueue::wakeUiThread() { QMetaObject::invokeMethod(this, &UiCallQueue::runQueued, Qt::QueuedConnection); }

void UiCallQueue::runQueued() {
    using Clock = std::chrono::steady_clock;
    const auto sliceEnd = Clock::now() + slice_.budget;
    std::unique_lock lock(mutex_);
    draining_ = true;
    for (;;) {
        // A bounded batch, so that what a slice leaves costs little to put back
        // however long the queue has grown behind it.
        const auto batchEnd = queue_.begin() + static_cast<std::ptrdiff_t>(std::min(queue_.size(), kDrainBatch));
        std::deque<std::shared_ptr<Queued>> taken(std::make_move_iterator(queue_.begin()),
                                                  std::make_move_iterator(batchEnd));
        queue_.erase(queue_.begin(), batchEnd);
        lock.unlock();
        const bool allRun = runTaken(taken, sliceEnd);
        lock.lock();
        if (!allRun) {
            // What the slice left goes back ahead of anything queued meanwhile.
            queue_.insert(queue_.begin(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
            break;
        }
        // More work within the gap keeps the UI thread here; none ends the slice.
        const auto now = Clock::now();
        if (now >= sliceEnd ||
            !workQueued_.wait_until(lock, std::min(now + slice_.gap, sliceEnd), [this] { return !queue_.empty(); })) {
            break;
        }
    }
    draining_ = false;
    // Work left over comes back after the event loop's other events.
    if (!queue_.empty()) {
        wakeUiThread();
    }
}

bool UiCallQueue::runTaken(std::deque<std::shared_ptr<Queued>>& taken, std::chrono::steady_clock::time_point sliceEnd) {
    while (!taken.empty()) {
        const std::shared_ptr<Queued> queued = std::move(taken.front());
        taken.pop_front();
        if (!queued->handshake.claim(queued->stop)) {
            if (queued->dropped) {
                queued->dropped();
            }
            continue;
        }
        if (beforeEachCall_) {
            beforeEachCall_();
        }
        queued->run();
        queued->handshake.finish();
        if (!taken.empty() && std::chrono::steady_clock::now() >= sliceEnd) {
            return false;
        }
    }
    return true;
}

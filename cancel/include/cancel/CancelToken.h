#pragma once

#include <stop_token>

// Set from any thread to abandon a piece of work (a request, a whole query run).
// Work that computes looks at cancelled() between steps; work that waits for
// something else waits on stopToken() too (a std::condition_variable_any wait
// given it, or a std::stop_callback that wakes the wait), so a cancel ends the
// wait at once.
class CancelToken {
  public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void cancel() noexcept { source_.request_stop(); }
    bool cancelled() const noexcept { return source_.stop_requested(); }
    std::stop_token stopToken() const noexcept { return source_.get_token(); }

    // The token of the work the calling thread is doing, or null. Lets layers that
    // block the thread (a call waiting for the UI thread, a message box) give up
    // when that work is cancelled, without a token in every signature.
    static const CancelToken* current() noexcept { return current_; }

  private:
    friend class CancelScope;
    std::stop_source source_;
    static inline thread_local const CancelToken* current_ = nullptr;
};

// Makes a token the calling thread's current one for the scope's lifetime.
class CancelScope {
  public:
    explicit CancelScope(const CancelToken& token) noexcept : previous_(CancelToken::current_) {
        CancelToken::current_ = &token;
    }
    ~CancelScope() { CancelToken::current_ = previous_; }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

  private:
    const CancelToken* previous_;
};

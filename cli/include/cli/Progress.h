#pragma once
// The progress bar of a run of several queries, for a terminal on standard error.
// Texts are ASCII apart from the query names; the lines hold no line break.

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "cli/QueryResult.h"

struct ProgressCounts {
    std::size_t done = 0;
    std::size_t total = 0;
    std::size_t hits = 0;  // rows listed so far
    std::size_t failures = 0;
    std::chrono::milliseconds elapsed{0};
};

// "m:ss" below an hour, "h:mm:ss" from there on; negative durations count as 0.
std::string formatDuration(std::chrono::milliseconds duration);

// "[=========>          ] 12/45  34 hits  1 failed  0:17 left" in at most
// columns - 1 columns (so the terminal never wraps it); the bar shrinks first,
// then goes, then the text is cut. The time left is the average time per query so
// far times the queries left, "--:--" before the first has ended.
std::string progressLine(const ProgressCounts& counts, int columns);

// "45 queries, 34 hits, 1 failed in 0:23"; when interrupted
// "stopped after 12 of 45 queries, ...".
std::string finalProgressLine(const ProgressCounts& counts, bool interrupted);

// Draws the bar on a terminal line and keeps it up to date; not thread-safe.
class ProgressDisplay {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ProgressDisplay(std::ostream& out, std::size_t total, int columns, Clock clock);

    // Draws the bar (again).
    void show();
    // Takes a query's result into the counts and redraws.
    void queryEnded(const QueryResult& result);
    // Removes the bar from the terminal line, e.g. before other output.
    void clear();
    // Replaces the bar by the final line, with a line break.
    void finish(bool interrupted);

  private:
    ProgressCounts counts() const;

    std::ostream& out_;
    int columns_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    ProgressCounts counts_;
    bool shown_ = false;
};

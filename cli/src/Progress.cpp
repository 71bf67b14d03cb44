/*
 * Builds the one-line progress bar that a batch run redraws on standard error, and the closing
 * line that replaces it. ProgressDisplay keeps the counts and adds one query at each queryEnded,
 * then redraws. counts() adds the time elapsed since construction, read from the injected clock,
 * so the text functions stay free of the clock. clear() must come before other output goes to the
 * same stream. finish() clears the bar and then writes the closing line with a newline.
 */
#include "cli/Progress.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// The bar's inner width lies between these two. Below the shortest, the bar is dropped and only
// the text is shown, cut to the room.
constexpr int kLongestBar = 30;
constexpr int kShortestBar = 5;
// Carriage return, then "erase to the end of the line".
constexpr std::string_view kClearLine = "\r\033[K";

std::string plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string countsText(const ProgressCounts& counts) {
    return plural(counts.hits, "hit", "hits") + ", " + std::to_string(counts.failures) + " failed";
}

}  // namespace

// Whole seconds, with negatives clamped to 0, shown as m:ss below an hour and h:mm:ss from then
// on: 185000 ms gives "3:05" and 3725000 ms gives "1:02:05".
std::string formatDuration(std::chrono::milliseconds duration) {
    const long long seconds = std::max<long long>(0, duration.count() / 1000);
    char out[32];
    if (seconds < 3600) {
        std::snprintf(out, sizeof out, "%lld:%02lld", seconds / 60, seconds % 60);
    } else {
        std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return out;
}

std::string progressLine(const ProgressCounts& counts, int columns) {
    std::string left = "--:--";
    if (counts.done > 0) {
        // The time left is the elapsed time scaled by the share still to run. For 60000 ms with 10
        // of 40 done, 60000 * 30 / 10 = 180000 ms, which is "3:00". A done count past the total
        // counts as the total, so the result never goes negative.
        left =
            formatDuration(counts.elapsed * static_cast<long long>(counts.total - std::min(counts.done, counts.total)) /
                           static_cast<long long>(counts.done));
    }
    const std::string text = std::to_string(counts.done) + "/" + std::to_string(counts.total) + "  " +
                             plural(counts.hits, "hit", "hits") + "  " + std::to_string(counts.failures) + " failed  " +
                             left + " left";
    const int room = std::max(columns - 1, 0);
    // One terminal column stays free, and the 3 taken off the room are the bar's "[" and "] ".
    const int bar = std::min(kLongestBar, room - static_cast<int>(text.size()) - 3);
    if (bar < kShortestBar) return text.substr(0, static_cast<std::size_t>(room));
    // With a 30-column bar and 10 of 40 done, 7 columns are filled, followed by ">" and 22 spaces.
    // A total of 0 shows a full bar.
    const int filled = counts.total == 0
                           ? bar
                           : static_cast<int>(static_cast<long long>(bar) *
                                              static_cast<long long>(std::min(counts.done, counts.total)) /
                                              static_cast<long long>(counts.total));
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '=');
    if (filled < bar) {
        line += '>';
        line.append(static_cast<std::size_t>(bar - filled - 1), ' ');
    }
    return line + "] " + text;
}

std::string finalProgressLine(const ProgressCounts& counts, bool interrupted) {
    const std::string queries = interrupted ? "stopped after " + std::to_string(counts.done) + " of " +
                                                  std::to_string(counts.total) + " queries"
                                            : plural(counts.done, "query", "queries");
    return queries + ", " + countsText(counts) + " in " + formatDuration(counts.elapsed);
}

ProgressDisplay::ProgressDisplay(std::ostream& out, std::size_t total, int columns, Clock clock)
    : out_(out), columns_(columns), clock_(std::move(clock)), start_(clock_()) {
    counts_.total = total;
}

ProgressCounts ProgressDisplay::counts() const {
    ProgressCounts counts = counts_;
    counts.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - start_);
    return counts;
}

void ProgressDisplay::show() {
    // Writes a carriage return, then the new text, then erase-to-end, so a shorter line leaves no
    // tail of the previous one.
    out_ << kClearLine.substr(0, 1) << progressLine(counts(), columns_) << kClearLine.substr(1) << std::flush;
    shown_ = true;
}

void ProgressDisplay::queryEnded(const QueryResult& result) {
    ++counts_.done;
    counts_.hits += result.rows.size();
    if (result.failed) ++counts_.failures;
    show();
}

void ProgressDisplay::clear() {
    if (shown_) out_ << kClearLine << std::flush;
    shown_ = false;
}

void ProgressDisplay::finish(bool interrupted) {
    clear();
    out_ << finalProgressLine(counts(), interrupted) << '\n' << std::flush;
}

/*
 * Expands names and classes into queries, sizes retry pauses, and drives a batch through the
 * caller's seams. runBatch pauses before each request but the first, repeats a failed query with
 * growing pauses, and passes each final result to onQueryEnd before storing it. batchExitStatus
 * turns the outcome into the exit code.
 */
#include "cli/Batch.h"

#include <algorithm>

std::vector<BatchQuery> batchQueries(const std::vector<std::string>& names, const std::vector<int>& classes) {
    std::vector<BatchQuery> queries;
    queries.reserve(names.size() * classes.size());
    for (const std::string& name : names) {
        for (const int classNumber : classes) queries.push_back({name, classNumber});
    }
    return queries;
}

std::chrono::milliseconds retryPause(std::chrono::milliseconds delay, int retry) {
    // Doubling stops at an hour: longer than that nobody waits for a batch.
    constexpr std::chrono::milliseconds kLongest = std::chrono::hours(1);
    // The clamp keeps the shift within 2^20. For example, with a 500 ms delay, retry 1 gives 1000
    // ms and retry 3 gives 4000 ms.
    const std::chrono::milliseconds grown = delay * (1LL << std::clamp(retry, 0, 20));
    return std::min(grown, std::max(delay, kLongest));
}

BatchOutcome runBatch(const std::vector<BatchQuery>& queries, const BatchSettings& settings, const BatchSeams& seams,
                      const std::function<void(const QueryResult&, std::size_t)>& onQueryEnd) {
    BatchOutcome outcome;
    // Set once any request has gone out, so only the batch's very first request skips its pause; a
    // retry of the first query still pauses.
    bool requested = false;
    // Waits before a request unless it is the first; false when interrupted.
    const auto pauseBefore = [&](std::chrono::milliseconds pause) {
        if (!requested) return !seams.interrupted();
        return seams.pause(pause) && !seams.interrupted();
    };
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (!pauseBefore(settings.delay)) {
            outcome.interrupted = true;
            break;
        }
        QueryResult result;
        // With retries 2, attempts 1, 2 and 3 run before a failure is kept. A retry's pause takes
        // the place of the delay.
        for (int attempt = 1;; ++attempt) {
            if (attempt > 1) {
                const std::chrono::milliseconds pause = retryPause(settings.delay, attempt - 1);
                if (seams.retrying) seams.retrying(queries[i], attempt, pause);
                // An interrupted retry pause keeps the last failed result and ends this query's
                // attempts.
                if (!pauseBefore(pause)) break;
            }
            requested = true;
            result = seams.runQuery(queries[i]);
            // Set here, so runQuery need not fill in the query or the attempt count.
            result.query = queries[i];
            result.attempts = attempt;
            if (!result.failed || attempt > settings.retries) break;
        }
        if (onQueryEnd) onQueryEnd(result, i);
        outcome.results.push_back(std::move(result));
    }
    // An interrupt during the last query (or a retry pause) also counts.
    if (seams.interrupted()) outcome.interrupted = true;
    return outcome;
}

int batchExitStatus(const BatchOutcome& outcome) {
    const auto& results = outcome.results;
    // Precedence follows the order of the checks: an interrupt outweighs failures, and a failure
    // outweighs rows.
    if (outcome.interrupted) return kExitInterrupted;
    if (std::any_of(results.begin(), results.end(), [](const QueryResult& r) { return r.failed; }))
        return kExitQueryFailed;
    if (std::any_of(results.begin(), results.end(), [](const QueryResult& r) { return !r.rows.empty(); }))
        return kExitRows;
    return kExitNoRows;
}

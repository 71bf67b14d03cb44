#pragma once
// A batch of queries run one after another: each name in each class, a pause
// between requests, and retries for a query that failed. runBatch works on the
// calling thread and calls its seams and onQueryEnd there; the other routines are
// pure.

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "cli/QueryResult.h"

// Each name in each class, name by name: the first name in every class, then the
// second, and so on. Empty when either list is.
std::vector<BatchQuery> batchQueries(const std::vector<std::string>& names, const std::vector<int>& classes);

struct BatchSettings {
    std::chrono::milliseconds delay{500};  // before every request but the first
    int retries = 2;                       // further attempts of a failed query
};

// The pause before retry k (from 1) of a failed query: delay * 2^k, so it grows
// with every retry, but not beyond an hour (or the delay, when that is longer);
// 0 when delay is 0.
std::chrono::milliseconds retryPause(std::chrono::milliseconds delay, int retry);

// What a batch needs from outside: the service and the clock, so that a test can
// stand in for both.
struct BatchSeams {
    std::function<QueryResult(const BatchQuery&)> runQuery;
    // Waits for the duration; false when interrupted, which stops the batch.
    std::function<bool(std::chrono::milliseconds)> pause;
    // True once the user has asked to stop.
    std::function<bool()> interrupted;
    // When set, told before the pause that precedes each retry: the query, the
    // attempt about to run (from 2) and the pause.
    std::function<void(const BatchQuery&, int, std::chrono::milliseconds)> retrying;
};

struct BatchOutcome {
    std::vector<QueryResult> results;  // of the queries that ran, in order
    bool interrupted = false;          // stopped before the last query
};

// Runs the queries in order. Before every request but the first it pauses for
// the delay, before a retry for retryPause instead. A failed query is tried again
// up to retries times; an answered one (with hits or none) never. onQueryEnd, when
// set, gets each query's final result and its index at once. An interrupt stops
// the batch after the running query (never in the middle of one).
BatchOutcome runBatch(const std::vector<BatchQuery>& queries, const BatchSettings& settings, const BatchSeams& seams,
                      const std::function<void(const QueryResult&, std::size_t)>& onQueryEnd = {});

inline constexpr int kExitRows = 0;
inline constexpr int kExitNoRows = 1;
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitQueryFailed = 3;
inline constexpr int kExitInterrupted = 130;

// 130 when interrupted, else 3 when a query failed, else 0 when any row was
// listed, else 1.
int batchExitStatus(const BatchOutcome& outcome);

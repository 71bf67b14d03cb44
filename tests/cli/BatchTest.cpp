/*
 * Checks the batch logic without a network or a real clock. ScriptedService hands runBatch its
 * seams: a query function answering each name and class from its own scripted list, a pause
 * function that records each wait and returns false once Ctrl-C has come, an interrupt check, and
 * a retry announcer that records each retry as text. The tests compare those records with the
 * order runBatch must keep: queries and pauses in turn, retries with a doubling pause, and a stop
 * after the running query on Ctrl-C. retryPause and batchExitStatus are also checked alone with
 * worked values.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "cli/Batch.h"

namespace {

using namespace std::chrono_literals;

// The service and the clock of a batch, scripted: each query answers from its
// own list of results in turn (answered without hits once the list is used up),
// every pause is recorded, and Ctrl-C can come during a given request or pause.
class ScriptedService {
  public:
    static QueryResult answered(std::size_t hits) {
        QueryResult result;
        result.rows.resize(hits);
        return result;
    }
    static QueryResult failed() {
        QueryResult result;
        result.failed = true;
        result.messages = {"查询失败：无法连接商标查询服务。"};
        return result;
    }

    // Replaces any earlier script for the same name and class; the results are served front to
    // back.
    void script(const std::string& name, int classNumber, std::vector<QueryResult> results) {
        scripts_[{name, classNumber}] = std::deque<QueryResult>(results.begin(), results.end());
    }

    BatchSeams seams() {
        return {[this](const BatchQuery& query) {
                    requests.push_back(query.name + "/" + std::to_string(query.classNumber));
                    // requests.size() is at least 1 after the push, so interruptAtRequest 0 never
                    // fires; an interrupt here still lets this query return its result.
                    if (requests.size() == interruptAtRequest) interrupted_ = true;
                    // operator[] creates an empty list for an unscripted pair, which then answers
                    // without hits.
                    auto& results = scripts_[{query.name, query.classNumber}];
                    if (results.empty()) return answered(0);
                    QueryResult result = results.front();
                    results.pop_front();
                    return result;
                },
                [this](std::chrono::milliseconds pause) {
                    pauses.push_back(pause);
                    if (pauses.size() == interruptAtPause) interrupted_ = true;
                    // Returns false once interrupted, which is how a pause reports Ctrl-C.
                    return !interrupted_;
                },
                [this] { return interrupted_; },
                [this](const BatchQuery& query, int attempt, std::chrono::milliseconds pause) {
                    retries.push_back(query.name + "/" + std::to_string(query.classNumber) + " #" +
                                      std::to_string(attempt) + " after " + std::to_string(pause.count()) + "ms");
                }};
    }

    std::vector<std::string> requests;
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<std::string> retries;    // each retry announced: query, attempt, pause
    std::size_t interruptAtRequest = 0;  // from 1; 0 never
    std::size_t interruptAtPause = 0;

  private:
    std::map<std::pair<std::string, int>, std::deque<QueryResult>> scripts_;
    bool interrupted_ = false;
};

TEST(BatchTest, EachNameInEachClassWithTheDelayBetweenRequests) {
    // batchQueries runs names as the outer loop and classes in the order given, unsorted: a/3,
    // a/1, b/3, b/1; an empty name or class list gives no queries.
    const auto queries = batchQueries({"a", "b"}, {3, 1});
    ScriptedService service;
    service.script("a", 1, {ScriptedService::answered(2)});
    std::vector<std::size_t> ended;
    // {500ms, 2} is the delay between queries and the retry count; three pauses fall between four
    // queries, none after the last, and the callback sees indices 0 to 3 in order.
    const BatchOutcome outcome = runBatch(queries, {500ms, 2}, service.seams(),
                                          [&](const QueryResult&, std::size_t index) { ended.push_back(index); });
    EXPECT_EQ(service.requests, (std::vector<std::string>{"a/3", "a/1", "b/3", "b/1"}));
    EXPECT_EQ(service.pauses, (std::vector<std::chrono::milliseconds>{500ms, 500ms, 500ms}));
    EXPECT_EQ(ended, (std::vector<std::size_t>{0, 1, 2, 3}));
    ASSERT_EQ(outcome.results.size(), 4u);
    EXPECT_EQ(outcome.results[1].query.name, "a");
    EXPECT_EQ(outcome.results[1].query.classNumber, 1);
    EXPECT_EQ(outcome.results[1].rows.size(), 2u);
    EXPECT_FALSE(outcome.interrupted);
    EXPECT_TRUE(batchQueries({}, {1}).empty());
    EXPECT_TRUE(batchQueries({"a"}, {}).empty());
}

TEST(BatchTest, OnlyFailedQueriesAreRetriedWithAGrowingPause) {
    const auto queries = batchQueries({"n"}, {1, 2, 3});
    ScriptedService service;
    // Class 1 fails twice, then answers; class 2 answers without hits; class 3 always fails.
    service.script("n", 1, {ScriptedService::failed(), ScriptedService::failed(), ScriptedService::answered(1)});
    service.script("n", 3, {ScriptedService::failed(), ScriptedService::failed(), ScriptedService::failed()});
    // Trace: n/1 fails, waits retryPause(500ms, 1) = 1000ms, fails, waits 2000ms, answers; 500ms
    // before n/2, which has no hits and is not retried; 500ms before n/3, which fails three times,
    // as two retries allow three attempts.
    const BatchOutcome outcome = runBatch(queries, {500ms, 2}, service.seams());
    EXPECT_EQ(service.requests, (std::vector<std::string>{"n/1", "n/1", "n/1", "n/2", "n/3", "n/3", "n/3"}));
    EXPECT_EQ(service.pauses, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 500ms, 500ms, 1000ms, 2000ms}));
    EXPECT_EQ(service.retries, (std::vector<std::string>{"n/1 #2 after 1000ms", "n/1 #3 after 2000ms",
                                                         "n/3 #2 after 1000ms", "n/3 #3 after 2000ms"}));
    ASSERT_EQ(outcome.results.size(), 3u);
    EXPECT_FALSE(outcome.results[0].failed);
    EXPECT_EQ(outcome.results[0].attempts, 3);
    EXPECT_EQ(outcome.results[1].attempts, 1);
    EXPECT_TRUE(outcome.results[2].failed);
    EXPECT_EQ(outcome.results[2].attempts, 3);
    // One failed query makes the status kExitQueryFailed although another query had a hit.
    EXPECT_EQ(batchExitStatus(outcome), kExitQueryFailed);

    ScriptedService noRetries;
    noRetries.script("n", 1, {ScriptedService::failed(), ScriptedService::answered(1)});
    // With zero retries a failed query is final: one request, and the answer scripted after the
    // failure is never fetched.
    EXPECT_TRUE(runBatch(batchQueries({"n"}, {1}), {0ms, 0}, noRetries.seams()).results[0].failed);
    EXPECT_EQ(noRetries.requests.size(), 1u);
}

TEST(BatchTest, RetryPauseDoublesUpToAnHour) {
    // The pause is delay times 2 to the power attempt, capped at one hour: 500ms x 2^3 = 4000ms,
    // and 1800s x 2^2 = 7200s becomes 3600s.
    EXPECT_EQ(retryPause(500ms, 1), 1000ms);
    EXPECT_EQ(retryPause(500ms, 3), 4000ms);
    EXPECT_EQ(retryPause(0ms, 5), 0ms);
    EXPECT_EQ(retryPause(1800s, 2), 3600s);
    EXPECT_EQ(retryPause(3600s, 10), 3600s);
}

// Ctrl-C never cuts a query short: the running one ends and is kept, nothing
// after it starts.
TEST(BatchTest, InterruptStopsAfterTheRunningQuery) {
    const auto queries = batchQueries({"n"}, {1, 2, 3});
    ScriptedService duringQuery;
    // Ctrl-C arrives during n/2: its one row is kept, and neither the pause after it nor n/3
    // follows.
    duringQuery.interruptAtRequest = 2;
    duringQuery.script("n", 2, {ScriptedService::answered(1)});
    const BatchOutcome first = runBatch(queries, {500ms, 2}, duringQuery.seams());
    EXPECT_EQ(duringQuery.requests, (std::vector<std::string>{"n/1", "n/2"}));
    ASSERT_EQ(first.results.size(), 2u);
    EXPECT_EQ(first.results[1].rows.size(), 1u);
    EXPECT_TRUE(first.interrupted);
    EXPECT_EQ(batchExitStatus(first), kExitInterrupted);

    ScriptedService duringPause;
    // The first pause reports Ctrl-C, so n/2 is never sent.
    duringPause.interruptAtPause = 1;
    const BatchOutcome second = runBatch(queries, {500ms, 2}, duringPause.seams());
    EXPECT_EQ(duringPause.requests, std::vector<std::string>{"n/1"});
    EXPECT_TRUE(second.interrupted);

    // A failed query is not retried after Ctrl-C; its failure is kept.
    ScriptedService duringFailure;
    duringFailure.interruptAtRequest = 1;
    duringFailure.script("n", 1, {ScriptedService::failed()});
    const BatchOutcome third = runBatch(queries, {500ms, 2}, duringFailure.seams());
    EXPECT_EQ(duringFailure.requests.size(), 1u);
    ASSERT_EQ(third.results.size(), 1u);
    EXPECT_TRUE(third.results[0].failed);

    // Ctrl-C during the last query still counts.
    ScriptedService last;
    // A single query has no pause after it, so the interrupt can only be seen through the third
    // seam.
    last.interruptAtRequest = 1;
    EXPECT_TRUE(runBatch(batchQueries({"n"}, {1}), {500ms, 2}, last.seams()).interrupted);
}

TEST(BatchTest, ExitStatus) {
    const auto result = [](bool failed, std::size_t rows) {
        QueryResult r;
        r.failed = failed;
        r.rows.resize(rows);
        return r;
    };
    // Checked case by case: 0 when some query has rows and none failed, 1 when no query has rows
    // (also with no queries at all), 3 when any query failed, and 130 when interrupted, ahead of a
    // failure.
    const struct {
        std::vector<QueryResult> results;
        bool interrupted;
        int status;
    } cases[] = {
        {{result(false, 2)}, false, 0},
        {{result(false, 0), result(false, 1)}, false, 0},
        {{result(false, 0), result(false, 0)}, false, 1},
        {{}, false, 1},
        {{result(false, 3), result(true, 0)}, false, 3},
        {{result(true, 0)}, false, 3},
        {{result(false, 3), result(true, 0)}, true, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(batchExitStatus({c.results, c.interrupted}), c.status);
    }
}

}  // namespace

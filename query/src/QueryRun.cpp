#include "query/QueryRun.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "Globals.h"
#include "cancel/CancelToken.h"
#include "http/Fetch.h"
#include "query/ResultParser.h"
#include "text/CodePage.h"
#include "text/TextBetween.h"
#include "text/UrlCodec.h"

namespace {

constexpr std::string_view kSearchPath = "/query/index.php?m=&c=base_query&a=base_query";
constexpr std::string_view kDetailPath = "/query/index.php?m=&c=base_query&a=brand_detail&num=";

bool runCancelled() {
    const CancelToken* run = CancelToken::current();
    return run && run->cancelled();
}

}  // namespace

struct QueryRunner::State {
    State(Toolkit& toolkitIn, Text hostIn) : toolkit(toolkitIn), host(std::move(hostIn)) {}

    Toolkit& toolkit;
    const Text host;
    std::atomic<std::chrono::milliseconds> timeBound{kQueryTimeBound};

    // The token of the latest run; replaced and cancelled under globalsMutex().
    std::shared_ptr<CancelToken> currentRun;

    // Runs in progress (workers and synchronous runs); the last thing a run does
    // is to count itself out and signal.
    std::mutex runsMutex;
    std::condition_variable runsIdle;
    int runs = 0;

    // Cancels the latest run, if any, and makes token (may be null) the latest.
    void supersede(std::shared_ptr<CancelToken> token) {
        const std::lock_guard lock(globalsMutex());
        if (currentRun) currentRun->cancel();
        currentRun = std::move(token);
    }

    void beginRun() {
        const std::lock_guard lock(runsMutex);
        ++runs;
    }

    void endRun(const std::shared_ptr<CancelToken>& token) {
        {
            const std::lock_guard lock(globalsMutex());
            if (currentRun == token) currentRun.reset();
        }
        const std::lock_guard lock(runsMutex);
        --runs;
        runsIdle.notify_all();
    }

    // The detail URL of the current row (an empty number when there is none) and
    // the class of the latest query.
    Text currentDetailUrl() {
        const Text number = toolkit.cellText(toolkit.currentRow(), 0);
        return detailUrl(host, number, gClassNumberValue());
    }

    // Hides the busy indicator and says why the run failed.
    QueryOutcome fail(const Text& message) {
        toolkit.setVisible(Control::busyProgress, false);
        toolkit.setVisible(Control::busyLabel, false);
        toolkit.showMessage(message);
        return {QueryOutcome::End::failed, message};
    }

    // runQuery's steps, on the calling thread, with token current. The run ends
    // once its writes have reached the window, so a run that is no longer busy
    // has left the window as it will stay; a cancel ends that wait too.
    QueryOutcome run(const CancelToken& token) {
        const CancelScope scope(token);
        QueryOutcome outcome = runSteps(token);
        toolkit.waitForWrites();
        return outcome;
    }

    QueryOutcome runSteps(const CancelToken& token) {
        const auto deadline = std::chrono::steady_clock::now() + timeBound.load();
        if (token.cancelled()) return {};
        const Text name = toolkit.nameText();
        const Text encoded = urlEncode(name, false, true);
        const Text classNumber = numberToText(toolkit.selectedClassIndex() + 1);
        storeGlobal(Global::classNumber, classNumber);
        showBusyIndicator(toolkit);
        if (token.cancelled()) return {};

        FetchParams params;
        params.url = searchEndpoint(host);
        params.method = "POST";
        params.body = concatText("brand_name=", encoded, "&type=", classNumber);
        params.noRedirect = true;
        params.deadline = deadline;
        // A page can be tens of megabytes: the reply and the decoded page each
        // live only as long as the next step needs them, and the table is
        // parsed where the global holds it.
        Text table;
        bool answered = false;
        {
            const Text decoded = urlDecode(fetchText(params, &token), true);
            if (token.cancelled()) return {};
            table = textBetween(decoded, kTableLeftMarker, kTableRightMarker);
            // An error page of the service or of a proxy on the way is no answer;
            // a page with the table is one, whatever its status.
            answered = params.outcome.responded() && (params.outcome.httpStatus < 400 || holdsResultTable(decoded));
        }
        const std::shared_ptr<const Text> resultHtml = storeGlobal(Global::resultHtml, std::move(table));
        if (!resultHtml || token.cancelled()) return {};
        if (!answered) return fail(requestFailureMessage(params.outcome));
        parseResultRows(toolkit, *resultHtml);
        if (token.cancelled()) return {};
        return {QueryOutcome::End::answered, {}};
    }
};

void showBusyIndicator(Toolkit& toolkit) {
    toolkit.setVisible(Control::busyLabel, true);
    toolkit.setVisible(Control::busyProgress, true);
    for (int i = 1; i <= kBusyLoopBound && !runCancelled(); ++i) {
        const int position = toolkit.progressPosition();
        toolkit.setProgressPosition(position + i);
        if (toolkit.progressPosition() != kBusyLoopBound) toolkit.setProgressPosition(0);
    }
}

Text searchEndpoint(const Text& host) { return concatText("http://", host, kSearchPath); }

Text detailUrl(const Text& host, const Text& number, const Text& classNumber) {
    return concatText(concatText("http://", host, kDetailPath), number, "&type=", classNumber);
}

namespace {

// What the user is told of a request that got no response, in UTF-8; empty for
// a cause without a plain name.
std::string_view failureCause(FetchOutcome::Failure failure) {
    using Failure = FetchOutcome::Failure;
    switch (failure) {
        case Failure::refused:
            return "连接被拒绝";
        case Failure::unresolved:
            return "无法解析服务器地址";
        case Failure::timedOut:
            return "连接超时";
        case Failure::deadlineExceeded:
            return "回复超时";
        case Failure::reset:
            return "连接中断";
        case Failure::tooLarge:
            return "回复过大";
        case Failure::malformed:
            return "回复格式有误";
        case Failure::invalidRequest:
            return "服务器地址无效";
        case Failure::none:
        case Failure::cancelled:
        case Failure::other:
            break;
    }
    return {};
}

}  // namespace

Text requestFailureMessage(const FetchOutcome& outcome) {
    using Failure = FetchOutcome::Failure;
    if (outcome.failure == Failure::cancelled) return {};
    if (outcome.responded()) {
        if (outcome.httpStatus < 400) return {};
        return utf8ToGbk("查询失败：商标查询服务返回错误（HTTP " + std::to_string(outcome.httpStatus) +
                         "）。请稍后重试。");
    }
    const std::string_view cause = failureCause(outcome.failure);
    return utf8ToGbk("查询失败：无法连接商标查询服务" +
                     (cause.empty() ? std::string() : "（" + std::string(cause) + "）") + "。请检查网络后重试。");
}

bool holdsResultTable(const Text& page) {
    const int left = findText(page, kTableLeftMarker, 1, true);
    return left >= 1 && findText(page, kTableRightMarker, left + textLength(kTableLeftMarker), true) >= 1;
}

QueryRunner::QueryRunner(Toolkit& toolkit, Text host) : state_(std::make_shared<State>(toolkit, std::move(host))) {}

QueryRunner::~QueryRunner() { shutdown(); }

void QueryRunner::onQueryButtonClicked() {
    State& state = *state_;
    // A press supersedes the running query before the list is emptied, so none
    // of its rows can reach the emptied list.
    state.supersede(nullptr);
    state.toolkit.clearRows();
    if (state.toolkit.selectedClassIndex() == -1) {
        state.toolkit.showMessage(Text(kNoClassMessage));
        return;
    }
    auto token = std::make_shared<CancelToken>();
    state.supersede(token);
    state.beginRun();
    // The worker keeps the state alive; shutdown() waits for it all the same.
    auto queryWorker = [state = state_, token] {
        state->run(*token);
        state->endRun(token);
    };
    try {
        state.toolkit.startWorker(std::move(queryWorker));
    } catch (...) {
        // No thread could be started: the run never began.
        state.endRun(token);
    }
}

void QueryRunner::onResultFocusChanged() {
    state_->toolkit.setVisible(Control::busyProgress, false);
    state_->toolkit.setVisible(Control::busyLabel, false);
}

void QueryRunner::onResultClicked() { state_->toolkit.navigateBrowser(state_->currentDetailUrl()); }

void QueryRunner::onResultRightButtonUp(int /*x*/, int /*y*/, int /*modifiers*/) {
    state_->toolkit.openUrlExternally(state_->currentDetailUrl());
}

QueryOutcome QueryRunner::runQuery() {
    auto token = std::make_shared<CancelToken>();
    state_->supersede(token);
    state_->beginRun();
    QueryOutcome outcome = state_->run(*token);
    state_->endRun(token);
    return outcome;
}

void QueryRunner::setTimeBound(std::chrono::milliseconds bound) { state_->timeBound.store(bound); }

void QueryRunner::shutdown() {
    state_->supersede(nullptr);
    std::unique_lock lock(state_->runsMutex);
    state_->runsIdle.wait(lock, [this] { return state_->runs == 0; });
}

bool QueryRunner::busy() const {
    const std::lock_guard lock(state_->runsMutex);
    return state_->runs > 0;
}

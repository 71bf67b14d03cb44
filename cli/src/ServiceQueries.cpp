/*
 * Runs one query at a time through the query runner over an in-memory toolkit and collects the
 * rows and messages as UTF-8; it also fetches a detail page with a single GET. Text goes to the
 * toolkit and the request routine in code page 936 and is converted back on return. messages_
 * gathers what the run shows until run() moves it into the result.
 */
#include "ServiceQueries.h"

#include <algorithm>

#include "http/Fetch.h"
#include "text/CodePage.h"

ServiceQueries::ServiceQueries(const std::string& host, std::function<void(const std::string&)> onMessage,
                               std::function<void(bool)> onBusy)
    : toolkit_(-1, {}), runner_(toolkit_, Text(host)), onMessage_(std::move(onMessage)) {
    toolkit_.setMessageHook([this](const Text& text) {
        messages_.push_back(gbkToUtf8(text));
        if (onMessage_) onMessage_(messages_.back());
    });
    if (onBusy) toolkit_.setBusyHook(std::move(onBusy));
    toolkit_.setFocusHook([this] { runner_.onResultFocusChanged(); });
}

QueryResult ServiceQueries::run(const BatchQuery& query) {
    // The toolkit takes a class index that starts at 0, so class 1 becomes 0.
    toolkit_.setQuery(query.classNumber - 1, utf8ToGbk(query.name));
    toolkit_.clearRows();
    messages_.clear();
    const QueryOutcome outcome = runner_.runQuery();

    QueryResult result;
    result.query = query;
    result.failed = outcome.end != QueryOutcome::End::answered;
    result.rows.reserve(static_cast<std::size_t>(toolkit_.rowCount()));
    for (int row = 0; row < toolkit_.rowCount(); ++row) {
        result.rows.push_back({gbkToUtf8(toolkit_.cell(row, 0)), gbkToUtf8(toolkit_.cell(row, 1)),
                               gbkToUtf8(toolkit_.cell(row, 2)), gbkToUtf8(toolkit_.cell(row, 3))});
    }
    // The rows and the result table have been read; the next query starts afresh.
    toolkit_.clearRows();
    releaseGlobals();
    const std::string failure = gbkToUtf8(outcome.failureMessage);
    // A failure message that the run already showed is neither added nor reported a second time.
    if (result.failed && !failure.empty() &&
        std::find(messages_.begin(), messages_.end(), failure) == messages_.end()) {
        messages_.push_back(failure);
        if (onMessage_) onMessage_(failure);
    }
    result.messages = std::move(messages_);
    // A moved-from vector has no specified content, so it is emptied before the next run.
    messages_.clear();
    return result;
}

DetailResponse fetchDetailPage(const std::string& host, const std::string& number, int classNumber) {
    FetchParams params;
    params.url = detailUrl(Text(host), utf8ToGbk(number), numberToText(classNumber));
    params.method = "GET";
    const ByteSet body = fetchBytes(params);
    DetailResponse response;
    const Text failure = requestFailureMessage(params.outcome);
    if (!failure.empty()) {
        response.failed = true;
        response.failureMessage = gbkToUtf8(failure);
        return response;
    }
    response.body.assign(body.begin(), body.end());
    response.headers = params.responseHeaders;
    return response;
}

#pragma once
// The query run: from a press of the query button to a filled result list.

#include <chrono>
#include <memory>
#include <string_view>

#include "http/Fetch.h"
#include "text/Text.h"
#include "toolkit/Toolkit.h"

// The four texts the query engine shares. Readers on any thread see the old or
// the new value of a global, never a torn one.
Text gClassNumberValue();
Text gResultHtmlValue();
Text gRowNumberValue();
Text gRowNameValue();
// Frees the four globals in the order gClassNumber, gResultHtml, gRowNumber, gRowName.
void releaseGlobals();

// "您选择查询类别": shown when the query button is pressed without a class.
inline constexpr std::string_view kNoClassMessage = "\xc4\xfa\xd1\xa1\xd4\xf1\xb2\xe9\xd1\xaf\xc0\xe0\xb1\xf0";
// The markers around the result table in the search page.
inline constexpr std::string_view kTableLeftMarker = "no_border\">";
inline constexpr std::string_view kTableRightMarker = "<div class=\"holder\"></div>";
// Passes of the busy animation, and the bar position it leaves standing.
inline constexpr int kBusyLoopBound = 1300;
// The longest a query run waits for the service in all, however steadily the
// reply trickles in; then the run fails as timed out.
inline constexpr std::chrono::milliseconds kQueryTimeBound = std::chrono::minutes(2);

// Shows busyLabel and busyProgress and runs the busy animation: each pass adds
// its number to the stored position and resets it to 0 unless it reads back
// 1300, so the stored position ends at 1300 whatever it was. A cancelled run
// stops early.
void showBusyIndicator(Toolkit& toolkit);

// "http://" + host + the search path.
Text searchEndpoint(const Text& host);

// "http://" + host + the detail path + number + "&type=" + classNumber, the
// pieces inserted as they are.
Text detailUrl(const Text& host, const Text& number, const Text& classNumber);

// How one query run ended.
struct QueryOutcome {
    enum class End {
        answered,   // the service answered; whatever rows it had are in the list
        failed,     // no usable answer: failureMessage says why
        cancelled,  // superseded or shut down before it ended
    };
    End end = End::cancelled;
    Text failureMessage;  // GBK; empty unless failed
};

// The message, in GBK, for a request that did not end with a usable response:
// no response at all, or an HTTP error status. It begins with "查询失败：" and
// names the cause in plain words, e.g. "查询失败：无法连接商标查询服务（连接超时）。
// 请检查网络后重试。" or "查询失败：商标查询服务返回错误（HTTP 503）。请稍后重试。".
// Empty for a response with a status below 400 and for a cancelled request.
Text requestFailureMessage(const FetchOutcome& outcome);

// Whether a (decoded) search page holds the result table: the left marker and,
// after it, the right one, their letter case ignored.
bool holdsResultTable(const Text& page);

// One query engine per window. Runs one query at a time: a new press supersedes
// the running query, which is cancelled and neither writes a global nor touches
// the list again.
class QueryRunner {
  public:
    // host is "name[:port]" of the trademark service.
    QueryRunner(Toolkit& toolkit, Text host);
    ~QueryRunner();  // cancels and waits, as shutdown() does
    QueryRunner(const QueryRunner&) = delete;
    QueryRunner& operator=(const QueryRunner&) = delete;

    // Handlers, on the UI thread.
    void onQueryButtonClicked();
    void onResultFocusChanged();
    // List actions: the detail URL of the current row, shown in the browser view
    // or handed to the desktop. The pointer position and modifiers are ignored.
    void onResultClicked();
    void onResultRightButtonUp(int x, int y, int modifiers);

    // Runs one query on the calling thread, as the worker does (the command-line
    // front end calls this directly), and tells how it ended.
    //
    // A query that got no response (refused, not resolved, timed out, reset, a
    // reply over the cap or malformed, or past the run's time bound), or an HTTP
    // error status (400 and above) whose page holds no result table, fails: the
    // busy indicator is hidden and requestFailureMessage is shown; no row is
    // written and the no-result message is not shown. A page that holds the
    // table is parsed whatever its status; a 2xx/3xx page without it gives the
    // no-result message as an answer without hits.
    QueryOutcome runQuery();

    // The time bound of each later run (kQueryTimeBound unless set), for tests.
    void setTimeBound(std::chrono::milliseconds bound);

    // Cancels the running query, if any, and waits until its worker has ended.
    void shutdown();

    // True while a worker is running.
    bool busy() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

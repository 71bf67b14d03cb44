/*
 * Drives `QueryRunner` end to end against a local `RawHttpServer` that answers with fixture pages
 * or broken replies. A `RecordingToolkit` stands in for the window and records rows, messages,
 * visibility changes and opened URLs. A run posts the name and class, parses the reply into rows,
 * leaves results in globals read through `gClassNumberValue`, `gResultHtmlValue` and
 * `gRowNumberValue`, and hides the busy indicator at the end. The threaded tests check that a
 * second press, `shutdown` or destruction ends a run that is stalled or waiting in a message box.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QueryTestSupport.h"
#include "buildinfo/ServiceHost.h"
#include "query/QueryRun.h"
#include "query/ResultParser.h"
#include "testsupport/RawHttpServer.h"
#include "testsupport/TempDataHome.h"

namespace {

using Row = RecordingToolkit::Row;
using namespace std::chrono_literals;

// Wraps a body as a 200 OK reply with an HTML content type, so the cases vary only the body.
RawReply page(std::string_view body) {
    return RawReply::http("200 OK", {"Content-Type: text/html; charset=utf-8"}, body);
}

// Polls up to 2000 times at 5 ms, about ten seconds in all. It then checks once more after the
// loop, so the result reflects the final state even when the limit was reached.
bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(5ms);
    return condition();
}

// The runner's host text for this server: the loopback address and the port the server listens on.
Text hostOf(const RawHttpServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

class QueryRunTest : public testing::Test {
  protected:
    // The runner keeps its results in process globals. Clearing them before each test makes checks
    // such as an empty `gClassNumberValue` hold for that test alone.
    void SetUp() override { releaseGlobals(); }

    // A runner on the toolkit whose focus-change event reaches the runner.
    std::unique_ptr<QueryRunner> runnerFor(RecordingToolkit& toolkit, const RawHttpServer& server) {
        auto runner = std::make_unique<QueryRunner>(toolkit, hostOf(server));
        // The hook keeps only a raw pointer, so the toolkit must not raise the focus event once
        // the returned runner is gone.
        toolkit.setFocusChangedHook([raw = runner.get()] { raw->onResultFocusChanged(); });
        return runner;
    }

    TempDataHome home;
};

// The rows rows.html yields, in page order. Every test that parses that fixture compares against
// this list.
const std::vector<Row> kRowsPage = {gbkRow("10000001", "苹果", "Apple 公司", "9"),
                                    gbkRow("10000002", "Banana", "香蕉有限公司", "9"),
                                    gbkRow("10000003", "樱桃", "Cherry Ltd.", "9")};

// Pages in the service's layout, posted for class 9: the rows, the current row
// and the messages, in order, that each leaves.
TEST_F(QueryRunTest, PagesGiveTheirRowsAndMessages) {
    struct Case {
        const char* fixture;
        std::vector<Row> rows;
        std::vector<Text> messages;
        int currentRow;
    };
    const Text noResult(kNoResultMessage);
    const Text missed(kMatchFailedMessage);
    const Text failed(kRegexFailedMessage);
    const std::vector<Case> cases = {
        {"rows.html", kRowsPage, {}, -1},
        {"indent-21.html", {}, {noResult}, -1},
        {"indent-23.html", {}, {noResult}, -1},
        {"swapped-tab.html", {}, {noResult}, -1},
        {"upper-case-tags.html", {gbkRow("20000001", "Kiwi", "Kiwi Co.", "9")}, {}, -1},
        {"multi-line-cell.html", {gbkRow("30000001", "第一行\n第二行\n", "多行公司", "9")}, {}, -1},
        {"empty-number.html", {gbkRow("", "X2", "A2", "9"), gbkRow("222", "N2", "A2", "9")}, {missed, missed}, -1},
        {"repeated-number.html", {gbkRow("555", "N2", "A2", "9"), gbkRow("555", "N2", "A2", "9")}, {}, -1},
        {"unbalanced-name.html", {gbkRow("777", "Foo(Bar", "", "")}, {failed}, 0},
        {"stage-2-miss.html", {gbkRow("888", "", "", ""), gbkRow("889", "Other", "Owner 2", "9")}, {missed}, -1},
        {"no-table.html", {}, {noResult}, -1},
        {"no-markers.html", {}, {noResult}, -1},
        {"", {}, {noResult}, -1},  // an empty reply
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // An empty fixture name stands for an empty reply body. Any named fixture must read as
        // non-empty, or the case would quietly test an empty page.
        const std::string body = *c.fixture ? readFixture(c.fixture) : std::string();
        ASSERT_TRUE(*c.fixture == '\0' || !body.empty());
        RawHttpServer server([&](const RawRequest&) { return page(body); });
        RecordingToolkit toolkit;
        toolkit.setNameText("x");
        // The index is zero-based and the class number starts at 1, so index 8 is posted and
        // stored as class 9, as checked below.
        toolkit.setSelectedClassIndex(8);
        const auto runner = runnerFor(toolkit, server);
        runner->onQueryButtonClicked();
        EXPECT_EQ(toolkit.rows(), c.rows);
        EXPECT_EQ(toolkit.messages(), c.messages);
        EXPECT_EQ(toolkit.messageIcons(), std::vector<int>(c.messages.size(), kErrorIcon));
        EXPECT_EQ(toolkit.currentRow(), c.currentRow);
        EXPECT_FALSE(toolkit.isVisible(Control::busyLabel));
        EXPECT_FALSE(toolkit.isVisible(Control::busyProgress));
        // Clearing the list is the run's first recorded step, so old rows never mix with new ones.
        EXPECT_EQ(toolkit.log().front(), "clearRows");
        EXPECT_EQ(gClassNumberValue(), "9");
        // Only a page without the markers (or no page) leaves no table.
        const bool cut = *c.fixture != '\0' && std::string_view(c.fixture) != "no-markers.html";
        // A table is stored for every page that has the markers, even one that yields no rows,
        // such as the indent fixtures.
        EXPECT_EQ(gResultHtmlValue().empty(), !cut);
    }
}

// A run that got no usable answer says so, and never as the no-result message:
// each failure fixture, run through the runner, with what the list, the
// messages and the indicator show and how the run says it ended.
TEST_F(QueryRunTest, FailedQueriesSaySoInsteadOfReportingNoHits) {
    using namespace std::chrono_literals;
    const std::string rowsPage = readFixture("rows.html");
    ASSERT_FALSE(rowsPage.empty());
    // The head promises 1000 body bytes. Cutting the connection after "<p>" therefore reads as an
    // interrupted connection, not as a malformed reply.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n";
    // A 1 GiB filler body sent with 100 ms pauses keeps data flowing past the 1500 ms bound set
    // below. This case therefore ends on the overall reply deadline, not on a silent connection.
    RawReply drip{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", std::size_t{1} << 30};
    drip.fillerPause = 100ms;
    struct Case {
        const char* what;
        RawReply reply;       // unused for the refused case
        const char* message;  // UTF-8; empty when the run answered
        std::vector<Row> rows;
    };
    const char* const noResult = "您输入的商标名称未有查询结果";
    const std::vector<Case> cases = {
        {"refused", {}, "查询失败：无法连接商标查询服务（连接被拒绝）。请检查网络后重试。", {}},
        {"stalled",
         {"", 0, RawReply::Then::Stall},
         "查询失败：无法连接商标查询服务（回复超时）。请检查网络后重试。",
         {}},
        {"dripping", drip, "查询失败：无法连接商标查询服务（回复超时）。请检查网络后重试。", {}},
        {"reset mid-body",
         {head + "<p>", 0, RawReply::Then::Reset},
         "查询失败：无法连接商标查询服务（连接中断）。请检查网络后重试。",
         {}},
        {"over the cap",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", (std::size_t{64} << 20) + 1},
         "查询失败：无法连接商标查询服务（回复过大）。请检查网络后重试。",
         {}},
        {"not HTTP", {"garbage\r\n\r\n"}, "查询失败：无法连接商标查询服务（回复格式有误）。请检查网络后重试。", {}},
        {"503 without a table",
         RawReply::http("503 Service Unavailable", {}, "<html>busy</html>"),
         "查询失败：商标查询服务返回错误（HTTP 503）。请稍后重试。",
         {}},
        {"503 with a table", RawReply::http("503 Service Unavailable", {}, rowsPage), "", kRowsPage},
        {"200 without markers", page("<html>nothing</html>"), noResult, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refused case dials an unused loopback port instead of the server, so the connection
        // is refused.
        const bool refused = std::string_view(c.what) == "refused";
        RawHttpServer server([&](const RawRequest&) { return c.reply; });
        RecordingToolkit toolkit;
        toolkit.setNameText("x");
        toolkit.setSelectedClassIndex(8);
        QueryRunner runner(toolkit, refused ? "127.0.0.1:" + std::to_string(unusedLoopbackPort()) : hostOf(server));
        toolkit.setFocusChangedHook([&] { runner.onResultFocusChanged(); });
        // Bounds each run at 1500 ms, so the stalled and dripping cases end with the reply-timeout
        // message within the test.
        runner.setTimeBound(1500ms);
        const QueryOutcome outcome = runner.runQuery();

        // A case counts as answered when no message is expected or the message is the no-result
        // one. Such a run ends as answered with an empty failure message, though the no-result
        // text is still shown. A 503 that carries a table also counts as answered, with its rows
        // listed.
        const bool answered = *c.message == '\0' || c.message == std::string_view(noResult);
        EXPECT_EQ(outcome.end, answered ? QueryOutcome::End::answered : QueryOutcome::End::failed);
        EXPECT_EQ(outcome.failureMessage, answered ? Text() : gbk(c.message));
        EXPECT_EQ(toolkit.rows(), c.rows);
        EXPECT_EQ(toolkit.messages(), *c.message ? std::vector<Text>{gbk(c.message)} : std::vector<Text>{});
        EXPECT_FALSE(toolkit.isVisible(Control::busyLabel));
        EXPECT_FALSE(toolkit.isVisible(Control::busyProgress));
        // For each failure, the last three log entries show the progress bar and then the label
        // being hidden before the message appears. The message is never shown over the busy
        // indicator.
        if (*c.message) {
            const std::vector<std::string> log = toolkit.log();
            ASSERT_GE(log.size(), 3u);
            EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
                      (std::vector<std::string>{"setVisible busyProgress 0", "setVisible busyLabel 0",
                                                "showMessage " + gbk(c.message)}));
        }
    }
}

TEST(RequestFailureMessage, NamesTheCauseInPlainWords) {
    using Failure = FetchOutcome::Failure;
    // A failure carries status 0 and some libcurl text. An answer carries a status and no text.
    // The expected messages show that the libcurl text never reaches the user.
    const auto failed = [](Failure failure) { return FetchOutcome{failure, 0, "libcurl text"}; };
    const auto answered = [](int status) { return FetchOutcome{Failure::none, status, ""}; };
    // Statuses up to 399 are answers with no message, and from 400 up the message names the
    // status. A cancelled fetch also gives an empty message, so a superseded run shows nothing.
    const std::vector<std::pair<FetchOutcome, const char*>> cases = {
        {failed(Failure::refused), "查询失败：无法连接商标查询服务（连接被拒绝）。请检查网络后重试。"},
        {failed(Failure::unresolved), "查询失败：无法连接商标查询服务（无法解析服务器地址）。请检查网络后重试。"},
        {failed(Failure::timedOut), "查询失败：无法连接商标查询服务（连接超时）。请检查网络后重试。"},
        {failed(Failure::deadlineExceeded), "查询失败：无法连接商标查询服务（回复超时）。请检查网络后重试。"},
        {failed(Failure::reset), "查询失败：无法连接商标查询服务（连接中断）。请检查网络后重试。"},
        {failed(Failure::tooLarge), "查询失败：无法连接商标查询服务（回复过大）。请检查网络后重试。"},
        {failed(Failure::malformed), "查询失败：无法连接商标查询服务（回复格式有误）。请检查网络后重试。"},
        {failed(Failure::invalidRequest), "查询失败：无法连接商标查询服务（服务器地址无效）。请检查网络后重试。"},
        {failed(Failure::other), "查询失败：无法连接商标查询服务。请检查网络后重试。"},
        {failed(Failure::cancelled), ""},
        {answered(200), ""},
        {answered(399), ""},
        {answered(400), "查询失败：商标查询服务返回错误（HTTP 400）。请稍后重试。"},
        {answered(503), "查询失败：商标查询服务返回错误（HTTP 503）。请稍后重试。"},
    };
    for (const auto& [outcome, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(requestFailureMessage(outcome), gbk(message));
    }
}

TEST_F(QueryRunTest, ResultHtmlIsTheDecodedTableBetweenTheMarkers) {
    RawHttpServer server(
        [](const RawRequest&) { return page("<p>no_border\"><td>%41%e5%95%86</td><DIV class=\"HOLDER\"></div>"); });
    RecordingToolkit toolkit;
    toolkit.setSelectedClassIndex(0);
    // A temporary runner is enough, because `runQuery` returns only after the run has ended.
    QueryRunner(toolkit, hostOf(server)).runQuery();
    EXPECT_EQ(gResultHtmlValue(), "<td>A" + gbk("商") + "</td>");
}

TEST_F(QueryRunTest, PostsTheNameAsEscapedUtf8AndTheClassNumber) {
    struct Case {
        Text name;
        int classIndex;
        const char* body;
    };
    // The name is escaped byte by byte from its UTF-8 form, plain letters included, so a becomes
    // %61. The class number is the index plus one, and an empty name posts an empty value.
    const std::vector<Case> cases = {
        {"ab1", 0, "brand_name=%61%62%31&type=1"},
        {gbk("商标"), 44, "brand_name=%E5%95%86%E6%A0%87&type=45"},
        {"", 2, "brand_name=&type=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RawHttpServer server([](const RawRequest&) { return page(""); });
        RecordingToolkit toolkit;
        toolkit.setNameText(c.name);
        toolkit.setSelectedClassIndex(c.classIndex);
        QueryRunner(toolkit, hostOf(server)).runQuery();
        const std::vector<RawRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].body, c.body);
        EXPECT_EQ(requests[0].requestLine(), "POST /query/index.php?m=&c=base_query&a=base_query HTTP/1.1");
        EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(requests[0].header("Referer"), searchEndpoint(hostOf(server)));
    }
}

// A 302 is taken as the final answer. The server is called once, and because the reply has no
// table the run ends as answered with the no-result message.
TEST_F(QueryRunTest, RedirectIsNotFollowed) {
    std::atomic<int> calls{0};
    RawHttpServer server([&](const RawRequest&) {
        ++calls;
        return RawReply::http("302 Found", {"Location: /elsewhere"});
    });
    RecordingToolkit toolkit;
    toolkit.setSelectedClassIndex(0);
    EXPECT_EQ(QueryRunner(toolkit, hostOf(server)).runQuery().end, QueryOutcome::End::answered);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(toolkit.messages(), std::vector<Text>{Text(kNoResultMessage)});
}

TEST_F(QueryRunTest, BusyLoopEndsWith1300Stored) {
    for (const int start : {0, 1300}) {
        SCOPED_TRACE(start);
        RecordingToolkit toolkit;
        // Whether the position starts at 0 or already at 1300, the indicator ends at 1300 with
        // both controls shown.
        toolkit.setProgressPosition(start);
        showBusyIndicator(toolkit);
        EXPECT_EQ(toolkit.progressPosition(), 1300);
        EXPECT_TRUE(toolkit.isVisible(Control::busyLabel));
        EXPECT_TRUE(toolkit.isVisible(Control::busyProgress));
        int writes = 0;
        // `log(true)` includes the progress writes that the plain log leaves out, as the next
        // check shows: the plain log holds only the two visibility entries. For both starts the
        // total is 1 + 1300 + 1299 = 2600.
        for (const std::string& entry : toolkit.log(true)) writes += entry.rfind("setProgressPosition", 0) == 0;
        EXPECT_EQ(writes, 1 + 1300 + 1299);  // the test's own, one per pass, a reset in all passes but the last
        const std::vector<std::string> log = toolkit.log();
        EXPECT_EQ(log, (std::vector<std::string>{"setVisible busyLabel 1", "setVisible busyProgress 1"}));
    }
}

TEST_F(QueryRunTest, PressWithoutClassEmptiesTheListAndSaysSo) {
    RawHttpServer server([](const RawRequest&) { return page(""); });
    RecordingToolkit toolkit;
    // A row already in the list shows that the press really clears it before reporting that no
    // class is chosen. No request goes out, and no class number is stored.
    toolkit.appendRow();
    QueryRunner runner(toolkit, hostOf(server));
    runner.onQueryButtonClicked();
    EXPECT_EQ(toolkit.log(),
              (std::vector<std::string>{"appendRow 0", "clearRows", "showMessage " + Text(kNoClassMessage)}));
    EXPECT_EQ(Text(kNoClassMessage), gbk("您选择查询类别"));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(gClassNumberValue(), "");
}

TEST_F(QueryRunTest, ListActionsOpenTheDetailUrlOfTheCurrentRow) {
    const std::string body = readFixture("rows.html");
    RawHttpServer server([&](const RawRequest&) { return page(body); });
    RecordingToolkit toolkit;
    QueryRunner runner(toolkit, hostOf(server));
    const Text prefix = "http://" + hostOf(server) + "/query/index.php?m=&c=base_query&a=brand_detail&num=";
    // Before any query there is no current row and no class, so the click navigates to a URL with
    // an empty number and an empty type.
    runner.onResultClicked();  // before any query: no row, no class
    toolkit.setSelectedClassIndex(8);
    runner.runQuery();
    toolkit.setCurrentRow(1);
    // Row 1 is the second row, 10000002. A left click navigates in place, while the right button
    // opens the URL. With the current row at -1, the right button opens a URL with an empty
    // number, yet type 9 remains from the run.
    runner.onResultClicked();
    runner.onResultRightButtonUp(3, 4, 0);
    toolkit.setCurrentRow(-1);
    runner.onResultRightButtonUp(0, 0, 0);
    EXPECT_EQ(toolkit.navigatedUrls(), (std::vector<Text>{prefix + "&type=", prefix + "10000002&type=9"}));
    EXPECT_EQ(toolkit.openedUrls(), (std::vector<Text>{prefix + "10000002&type=9", prefix + "&type=9"}));
    // The number is inserted into the detail URL without escaping, byte for byte.
    EXPECT_EQ(detailUrl("h", gbk("商"), "3"),
              "http://h/query/index.php?m=&c=base_query&a=brand_detail&num=" + gbk("商") + "&type=3");
    EXPECT_FALSE(std::string_view(kServiceHost).empty());
}

// A second press cancels the first run while its request stalls; only the
// second run's rows and globals remain.
TEST_F(QueryRunTest, PressSupersedesAStalledRun) {
    const std::string body = readFixture("rows.html");
    ASSERT_FALSE(body.empty());
    std::atomic<int> calls{0};
    RawHttpServer server([&](const RawRequest&) {
        // Only the first request stalls; every later one gets the rows page.
        if (calls++ == 0) return RawReply{"", 0, RawReply::Then::Stall};
        return page(body);
    });
    RecordingToolkit toolkit(RecordingToolkit::Workers::threads);
    const auto runner = runnerFor(toolkit, server);
    toolkit.setSelectedClassIndex(0);
    runner->onQueryButtonClicked();
    // Waiting until the server has seen the first request ensures the second press lands while the
    // first run is stalled, not before it has started.
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
    toolkit.setSelectedClassIndex(8);
    runner->onQueryButtonClicked();
    // `joinWorkers` waits for both runs' threads before the checks. The rows and the last row's
    // number in `gRowNumberValue` can only come from the second run.
    toolkit.joinWorkers();
    EXPECT_FALSE(runner->busy());
    EXPECT_EQ(toolkit.rows(), kRowsPage);
    EXPECT_TRUE(toolkit.messages().empty());
    EXPECT_EQ(gClassNumberValue(), "9");
    EXPECT_EQ(gRowNumberValue(), gbk("10000003"));
}

// The first run is cancelled while its message box is open in the middle of
// the parse: its remaining rows never appear.
TEST_F(QueryRunTest, PressSupersedesARunWaitingInAMessageBox) {
    const std::string first = readFixture("stage-2-miss.html");
    const std::string second = readFixture("rows.html");
    ASSERT_FALSE(first.empty() || second.empty());
    std::atomic<int> calls{0};
    RawHttpServer server([&](const RawRequest&) { return page(calls++ == 0 ? first : second); });
    RecordingToolkit toolkit(RecordingToolkit::Workers::threads);
    toolkit.setBlockingMessages(true);
    const auto runner = runnerFor(toolkit, server);
    toolkit.setSelectedClassIndex(8);
    runner->onQueryButtonClicked();
    // Waits up to 20 s for the match-failed message from stage-2-miss.html. That message stays the
    // only one recorded, so the row after it on that page never reaches the list.
    ASSERT_TRUE(toolkit.waitForMessages(1, 20s));
    runner->onQueryButtonClicked();
    toolkit.joinWorkers();
    EXPECT_EQ(toolkit.rows(), kRowsPage);
    EXPECT_EQ(toolkit.messages(), std::vector<Text>{Text(kMatchFailedMessage)});
}

TEST_F(QueryRunTest, ShutdownEndsARunPromptly) {
    struct Case {
        const char* name;
        bool stall;  // else the run waits in its message box
    };
    for (const Case& c : {Case{"stalled request", true}, Case{"open message box", false}}) {
        SCOPED_TRACE(c.name);
        RawHttpServer server([&](const RawRequest&) {
            return c.stall ? RawReply{"", 0, RawReply::Then::Stall} : page("");
        });
        RecordingToolkit toolkit(RecordingToolkit::Workers::threads);
        toolkit.setBlockingMessages(true);
        toolkit.setSelectedClassIndex(0);
        {
            QueryRunner runner(toolkit, hostOf(server));
            runner.onQueryButtonClicked();
            // The press must have reached the server first, so `shutdown` meets a run already in
            // progress, whether it is stalled or waiting in a message box.
            ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
            if (!c.stall) {
                ASSERT_TRUE(toolkit.waitForMessages(1, 20s));
            }
            EXPECT_TRUE(runner.busy());
            runner.shutdown();
            EXPECT_FALSE(runner.busy());
            runner.onQueryButtonClicked();  // a press after shutdown starts a new run
            ASSERT_TRUE(waitFor([&] { return server.requests().size() == 2; }));
        }  // the destructor cancels and waits as well
        toolkit.joinWorkers();
        // Neither run leaves rows or a stored table: the first is ended by `shutdown` and the
        // second by the destructor.
        EXPECT_TRUE(toolkit.rows().empty());
        EXPECT_EQ(gResultHtmlValue(), "");
    }
}

}  // namespace

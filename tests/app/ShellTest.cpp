// The program's window wired to the query engine, against a loopback service:
// presses, runs, list actions, overlapping presses, closing and a dead host.

#include <gtest/gtest.h>

#include <QDate>
#include <QEvent>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "FakeService.h"
#include "GuiTestSupport.h"
#include "app/ApplicationShell.h"
#include "app/BrowserCookies.h"
#include "app/QtText.h"
#include "http/CookieStore.h"
#include "http/Cookies.h"
#include "testsupport/ForwardingProxy.h"
#include "testsupport/ScopedEnvironment.h"

namespace {

// Texts the shell shows when the query button is pressed with no class picked and when the service
// answers without hits; tests compare them with the captured message box text.
const QString kNoClassMessage = QString::fromUtf8("您选择查询类别");
const QString kNoHitsMessage = QString::fromUtf8("您输入的商标名称未有查询结果");

// Each test gets a fresh window wired to a FakeService on loopback; service_ is declared before
// shell_, so it already exists when SetUp reads its host.
class ShellTest : public testing::Test {
  protected:
    // Builds the shell for host with the module builtDetailViewModule names, shows the window and
    // waits until it is exposed, so clicks land on laid-out widgets. Tests that need another host
    // reset shell_ first and call this again.
    void start(const std::string& host) {
        shell_ = std::make_unique<ApplicationShell>(host, builtDetailViewModule());
        shell_->window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell_->window()));
    }
    void SetUp() override { start(service_.host()); }
    void TearDown() override { shell_.reset(); }

    MainWindow& window() { return shell_->window(); }
    ResultList& list() { return window().resultList(); }
    int rowCount() { return list().model()->rowCount(); }

    // Picks the class at index and types the name, then presses the query button.
    void press(int classIndex, const QString& name) {
        // classIndex is the combo's zero-based index, and the request carries it plus one: index 4
        // sends type=5 and index 44 sends type=45 in the tests below.
        window().classCombo().setCurrentIndex(classIndex);
        window().nameEdit().setText(name);
        QTest::mouseClick(&window().queryButton(), Qt::LeftButton);
    }
    // True once the runner reports not busy; false if that takes more than 20000 ms, which the
    // callers turn into an assertion failure.
    bool waitUntilIdle() {
        return waitUntil([&] { return !shell_->runner().busy(); }, 20000);
    }

    // Display text of a model cell; column 3 holds the class number of the run that wrote the row,
    // which the supersede test relies on.
    QString cell(int row, int column) { return list().model()->index(row, column).data().toString(); }

    // The detail page address the shell opens for a hit, built from the hit's number and the class
    // type of the query that found it.
    std::string detailUrl(const std::string& number, const std::string& type) {
        return "http://" + service_.host() + "/query/index.php?m=&c=base_query&a=brand_detail&num=" + number +
               "&type=" + type;
    }

    FakeService service_;
    std::unique_ptr<ApplicationShell> shell_;
};

// A fresh window offers 45 classes with none picked, shows today's date in status part 1, and
// starts with an empty list, an idle runner and the indicator hidden.
TEST_F(ShellTest, OpensWithTheClassesTheDateAndNoIndicator) {
    EXPECT_EQ(window().classCombo().count(), 45);
    EXPECT_EQ(window().classCombo().currentIndex(), -1);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(window().statusPart(1)->text(),
              QString::fromUtf8("%1年%2月%3日").arg(today.year()).arg(today.month()).arg(today.day()));
    EXPECT_FALSE(window().busyLabel().isVisible());
    EXPECT_FALSE(window().busyProgress().isVisible());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(window().nameEdit().text(), "Halvoran");
    EXPECT_FALSE(shell_->runner().busy());
}

TEST_F(ShellTest, PressWithoutAClassEmptiesTheListAndAsksForOne) {
    // A row added beforehand shows that the press empties the list even though no request is sent.
    list().rows().appendRow();
    MessageBoxCatcher catcher(shell_->toolkit());
    QTest::mouseClick(&window().queryButton(), Qt::LeftButton);
    ASSERT_EQ(catcher.messages().size(), 1u);
    EXPECT_EQ(catcher.messages()[0].text, kNoClassMessage);
    EXPECT_EQ(catcher.messages()[0].caption, QString::fromUtf8("信息："));
    EXPECT_EQ(catcher.messages()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(shell_->runner().busy());
    EXPECT_EQ(service_.searchCount(), 0);
}

// Notes that a widget has been shown, however briefly.
struct ShowSeen final : QObject {
    // Filters events without consuming them, since eventFilter returns false; seen stays true once
    // a Show event has passed, even if the widget is hidden again later.
    explicit ShowSeen(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        seen = seen || event->type() == QEvent::Show;
        return false;
    }
    bool seen = false;
};

TEST_F(ShellTest, QueryFillsTheListAndHidesTheIndicatorAtTheFirstRow) {
    service_.setHits(3);
    MessageBoxCatcher catcher(shell_->toolkit());
    const ShowSeen labelShown(window().busyLabel());
    const ShowSeen barShown(window().busyProgress());
    // The program's focus-change handler, connected first, has run when this one does.
    std::vector<bool> indicatorAtFirstFocus;
    // The lambda records only on its first call: whether both indicator widgets had been shown by
    // then, and whether either is still visible after the program's own handler has run.
    std::vector<bool> indicatorShownBeforeFirstFocus;
    QObject::connect(&list(), &ResultList::rowFocused, &window(), [&] {
        if (indicatorAtFirstFocus.empty()) {
            indicatorShownBeforeFirstFocus.push_back(labelShown.seen && barShown.seen);
            indicatorAtFirstFocus.push_back(window().busyLabel().isVisible() || window().busyProgress().isVisible());
        }
    });

    // Index 4 is class 5, which must appear in the request's type field, in column 3 of every row
    // and in gClassNumberValue.
    press(4, QString::fromUtf8("商标"));
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(rowCount(), 3);
    const auto expected = FakeService::hitRows(3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(row, 0), QString::fromStdString(expected[row][0]));
        EXPECT_EQ(cell(row, 1), QString::fromStdString(expected[row][1]));
        EXPECT_EQ(cell(row, 2), QString::fromStdString(expected[row][2]));
        EXPECT_EQ(cell(row, 3), "5");
    }
    ASSERT_EQ(indicatorAtFirstFocus.size(), 1u);
    EXPECT_TRUE(indicatorShownBeforeFirstFocus[0]) << "the indicator shows while the request runs";
    EXPECT_FALSE(indicatorAtFirstFocus[0]) << "the first row's focus change hides it";
    EXPECT_FALSE(window().busyLabel().isVisible());
    EXPECT_FALSE(window().busyProgress().isVisible());
    EXPECT_EQ(window().busyProgress().value(), 100);
    EXPECT_TRUE(catcher.messages().empty());

    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The typed name goes percent-encoded as UTF-8 in brand_name, beside type=5.
    EXPECT_EQ(requests[0].body, "brand_name=%E5%95%86%E6%A0%87&type=5");
    EXPECT_EQ(requests[0].target, "/query/index.php?m=&c=base_query&a=base_query");
    EXPECT_EQ(gClassNumberValue(), "5");
}

TEST_F(ShellTest, QueryWithoutHitsSaysSoAndHidesTheIndicator) {
    service_.setHits(0);
    MessageBoxCatcher catcher(shell_->toolkit());
    // Index 44 is the last class, sent as type=45.
    press(44, "nothing");
    ASSERT_TRUE(waitUntil([&] { return !catcher.messages().empty(); }, 20000));
    EXPECT_EQ(catcher.texts(), QStringList{kNoHitsMessage});
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(catcher.messages()[0].modal);
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(window().busyLabel().isVisible());
    EXPECT_FALSE(window().busyProgress().isVisible());
    ASSERT_EQ(service_.searchCount(), 1);
    EXPECT_EQ(service_.requests()[0].type, "45");
}

TEST_F(ShellTest, ClickOnARowShowsItsDetailPageWithTheSharedCookies) {
    // Cookies are stored per host as hostOfUrl derives it from the service address; a cookie put
    // there before any page loads must reach the detail request.
    const Text cookieHost = hostOfUrl("http://" + service_.host() + "/", true);
    ASSERT_TRUE(storeCookie(cookieHost, "sid", "from-store"));
    service_.setDetailCookie("seen=yes; Path=/");
    service_.setHits(3);
    press(0, "a");
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(rowCount(), 3);

    QSignalSpy loaded(&window().detailView()->widget(), SIGNAL(loadFinished(bool)));
    // A left click on row 1 sets the view's URL within the click, as the next check shows, while
    // loadFinished is awaited for up to 30000 ms.
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualRect(list().model()->index(1, 1)).center());
    // Row 1 has number 3000002 and the query used index 0, so type=1.
    const std::string expected = detailUrl("3000002", "1");
    EXPECT_EQ(window().detailView()->url().toEncoded().toStdString(), expected);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
    EXPECT_TRUE(loaded.first().first().toBool());

    const auto requests = service_.requests();
    // Request 0 is the search and request 1 the detail page.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ("http://" + service_.host() + requests[1].target, expected);
    EXPECT_NE(requests[1].cookie.find("sid=from-store"), std::string::npos) << requests[1].cookie;
    // The cookie the page set goes back into the store, and goes from it when a page deletes it.
    const auto stored = [&](const Text& name) {
        for (const StoredCookie& cookie : storedCookies(cookieHost)) {
            if (cookie.name == name) {
                return cookie.value;
            }
        }
        return Text("(none)");
    };
    EXPECT_TRUE(waitUntil([&] { return stored("seen") == "yes"; }, 10000));

    // Max-Age=0 makes the next detail response delete the cookie, while sid, which came from the
    // store, must survive.
    service_.setDetailCookie("seen=; Max-Age=0; Path=/");
    loaded.clear();
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualRect(list().model()->index(0, 1)).center());
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return stored("seen") == "(none)"; }, 10000));
    EXPECT_EQ(stored("sid"), "from-store");
}

TEST_F(ShellTest, RightButtonReleaseOpensTheDetailPageOnTheDesktop) {
    UrlRecorder desktop;
    service_.setHits(2);
    press(9, "b");
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(rowCount(), 2);
    const QUrl browserBefore = window().detailView()->url();

    const QPoint row0 = list().visualRect(list().model()->index(0, 2)).center();
    // Press and release on row 0, column 2: the release sends the page to the desktop with type=10
    // from index 9, and the detail view keeps its earlier URL.
    QTest::mousePress(list().viewport(), Qt::RightButton, {}, row0);
    QTest::mouseRelease(list().viewport(), Qt::RightButton, {}, row0);
    ASSERT_EQ(desktop.urls().size(), 1u);
    EXPECT_EQ(desktop.urls()[0].toEncoded().toStdString(), detailUrl("3000001", "10"));
    EXPECT_EQ(window().detailView()->url(), browserBefore);
}

// Without the detail view (its module could not be loaded) the window still
// queries and lists the hits, and a click opens the hit's page on the desktop.
TEST_F(ShellTest, WithoutTheDetailViewAClickOpensThePageOnTheDesktop) {
    // The shell is rebuilt with a module path that does not exist, so detailView() returns null
    // while querying still works.
    shell_.reset();
    shell_ = std::make_unique<ApplicationShell>(service_.host(), QStringLiteral("/nonexistent/libbrowserview.so"));
    shell_->window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell_->window()));
    UrlRecorder desktop;
    service_.setHits(3);
    press(4, "c");
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(rowCount(), 3);
    EXPECT_EQ(cell(2, 1).isEmpty(), false);

    // Row 1 of a class-5 query: the desktop receives number 3000002 with type=5.
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualRect(list().model()->index(1, 1)).center());
    ASSERT_TRUE(waitUntil([&] { return !desktop.urls().empty(); }, 10000));
    ASSERT_EQ(desktop.urls().size(), 1u);
    EXPECT_EQ(desktop.urls()[0].toEncoded().toStdString(), detailUrl("3000002", "5"));
    EXPECT_EQ(window().detailView(), nullptr);
}

TEST_F(ShellTest, SecondPressSupersedesTheRunningQuery) {
    MessageBoxCatcher catcher(shell_->toolkit());
    service_.setHits(2);
    service_.holdName("first");
    press(2, "first");
    // heldCount() reaching 1 shows that the request for "first" has arrived and is being held.
    ASSERT_TRUE(waitUntil([&] { return service_.heldCount() == 1; }, 20000));

    // The second press, for class 7 (index 6), must replace the held run: the runner goes idle
    // before the first reply is released, and that late reply then writes no rows.
    press(6, "second");
    ASSERT_TRUE(waitUntilIdle());
    service_.release();
    ASSERT_TRUE(waitUntil([&] { return service_.heldCount() == 0; }, 20000));
    EXPECT_FALSE(shell_->runner().busy());

    ASSERT_EQ(rowCount(), 2) << "only the second run wrote rows";
    EXPECT_EQ(cell(0, 3), "7");
    EXPECT_EQ(cell(1, 3), "7");
    EXPECT_EQ(gClassNumberValue(), "7");
    EXPECT_TRUE(catcher.messages().empty());
    EXPECT_FALSE(window().busyLabel().isVisible());
}

TEST_F(ShellTest, ClosingDuringARunCancelsItWithoutWaitingForTheReply) {
    service_.holdName("slow");
    press(0, "slow");
    ASSERT_TRUE(waitUntil([&] { return service_.heldCount() == 1; }, 20000));
    // Closing cancels the held request: the runner is idle as soon as close returns, while the
    // service still holds the reply.
    window().close();
    EXPECT_FALSE(shell_->runner().busy()) << "closing waits for the cancelled worker";
    EXPECT_EQ(service_.heldCount(), 1) << "the reply was not waited for";
    EXPECT_EQ(rowCount(), 0);
    shell_.reset();
}

TEST_F(ShellTest, ClosingDuringTheBusyAnimationEndsTheRun) {
    // The run's writes reach the window in slices, so the indicator may be shown and
    // hidden again within one turn of the event loop: what counts is that it came.
    ShowSeen busyShown(window().busyProgress());
    press(0, "x");
    // The window is closed only once the progress bar has been shown, so the close falls while the
    // run's indicator is up.
    ASSERT_TRUE(waitUntil([&] { return busyShown.seen; }, 20000));
    window().close();
    EXPECT_FALSE(shell_->runner().busy());
    shell_.reset();
}

// Behind a proxy: the service's name is known only to the proxy that http_proxy
// names, and both the search and the detail page go through it.
TEST_F(ShellTest, SearchAndDetailPageGoThroughTheEnvironmentsProxy) {
    // The port is everything after the colon of the loopback host; the proxy maps the name
    // service.test to it, so only requests sent through the proxy can reach the service.
    const std::string port = service_.host().substr(service_.host().find(':') + 1);
    const ForwardingProxy proxy({{"service.test", std::stoi(port)}});
    const std::string host = "service.test:" + port;
    const auto environment = proxyEnvironment(proxy.url());
    shell_.reset();
    // The shell is restarted after the environment is set, so it is built against the proxy from
    // the start.
    start(host);
    followRequestProxy(searchEndpoint(host));
    // Resets Qt's application-wide proxy on scope exit, also when an assertion returns early, so
    // later tests in the process do not inherit it.
    struct BrowserProxyReset {
        ~BrowserProxyReset() {
            QNetworkProxy::setApplicationProxy(QNetworkProxy());
            QNetworkProxyFactory::setUseSystemConfiguration(true);
        }
    } reset;

    service_.setHits(2);
    press(3, "p");
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(rowCount(), 2);
    QSignalSpy loaded(&window().detailView()->widget(), SIGNAL(loadFinished(bool)));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualRect(list().model()->index(0, 1)).center());
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
    EXPECT_TRUE(loaded.first().first().toBool());

    const std::vector<RawRequest> proxied = proxy.requests();
    ASSERT_GE(proxied.size(), 2u);
    // Through a proxy the request line carries the absolute URL: first the search POST, then the
    // detail GET for row 0 with type=4 from index 3.
    EXPECT_EQ(proxied[0].requestLine(),
              "POST http://" + host + "/query/index.php?m=&c=base_query&a=base_query HTTP/1.1");
    EXPECT_EQ(proxied[1].requestLine(),
              "GET http://" + host + "/query/index.php?m=&c=base_query&a=brand_detail&num=3000001&type=4 HTTP/1.1");
}

// A query that cannot reach the service says so; it must not read as "no hits".
TEST_F(ShellTest, DeadHostEndsInTheFailureMessage) {
    std::string deadHost;
    {
        // A service started and destroyed at once leaves an address nobody listens on, so the
        // connection is refused.
        const FakeService gone;
        deadHost = gone.host();
    }
    shell_.reset();
    start(deadHost);
    MessageBoxCatcher catcher(shell_->toolkit());
    press(1, "x");
    ASSERT_TRUE(waitUntil([&] { return !catcher.messages().empty(); }, 30000));
    EXPECT_EQ(catcher.texts(),
              QStringList{QString::fromUtf8("查询失败：无法连接商标查询服务（连接被拒绝）。请检查网络后重试。")});
    EXPECT_EQ(catcher.messages()[0].caption, QString::fromUtf8("信息："));
    EXPECT_EQ(catcher.messages()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(catcher.messages()[0].buttons, QMessageBox::Ok);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(window().busyLabel().isVisible());
    EXPECT_FALSE(window().busyProgress().isVisible());
}

}  // namespace

// trademark-query against the demo service, both as real processes on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CliProcess.h"
#include "JsonReader.h"
#include "cli/CliOptions.h"
#include "demo_fixture/DemoServiceProcess.h"
#include "demo_fixture/Process.h"
#include "testsupport/RawHttpServer.h"
#include "testsupport/TempDir.h"

namespace {

// Runs the trademark-query executable as a real child process and checks its standard output,
// standard error and exit status. Before each fixture test, a demo service is started on loopback
// from kCliTestData in a fresh TempDir. query() points the program at that service unless a host
// is given, and keeps its cookie store in the same folder. The statuses checked are 0 for hits, 1
// for no hits, 2 for bad arguments and 3 for failures. CliFailureTest replaces the demo service
// with a RawHttpServer that sends scripted raw replies, including resets and oversized bodies.
constexpr const char* kNoResult = "您输入的商标名称未有查询结果\n";
constexpr const char* kCompileFailed = "正则创建失败，请检查正则表达式语句是否有误！\n";
constexpr const char* kNoMatch = "匹配失败，请检检查正则语句是否有误，数量：0\n";
// A string_view so it works with both find and starts_with; failure checks compare only this
// prefix when the rest of the message varies, as with the 404 of an unknown detail entry.
constexpr std::string_view kFailurePrefix = "查询失败：";

class CliEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The service gets the same temporary folder as the program's cookie store, so each test
        // starts with no stored session.
        service_ = startDemoServiceWithData(kCliTestData, dir_.path());
        // A port of 0 means the service did not start; the assert in SetUp stops the test and
        // prints startError instead of running queries against nothing.
        ASSERT_GT(service_->port(), 0) << service_->startError();
    }

    // Runs the program with the cookie store in the test's folder.
    ProcessResult query(std::vector<std::string> args, const std::string& host = {}) {
        // An empty host selects the fixture's service; the unreachable-host tests pass a loopback
        // address with an unused port instead.
        return runTrademarkQuery(host.empty() ? service_->host() : host, std::move(args), dir_.path());
    }

    // True when a file under the test's XDG_DATA_HOME holds the text.
    bool cookieStoreHolds(std::string_view text) const {
        // The search walks every regular file below dir/data at any depth, so it does not depend
        // on the store's file name or layout; a missing folder means nothing was stored.
        const auto root = dir_.path() / "data";
        if (!std::filesystem::exists(root)) return false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            // Reads the whole file in binary mode through stream iterators, so the match also
            // works on content that is not line-based text.
            const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            if (content.find(text) != std::string::npos) return true;
        }
        return false;
    }

    TempDir dir_;
    std::unique_ptr<DemoServiceProcess> service_;
};

// Matching ignores case and finds substrings: "AMBER" hits both "Ravel Amber" and "amber", and the
// class argument keeps the class-8 "Amber" row out of the class-7 query. In the TSV rows, a real
// tab in a cell is written as backslash-t, a backslash is doubled and a newline becomes
// backslash-n, while entities such as &quot; are left as they are.
TEST_F(CliEndToEndTest, ListsTheRowsOfLatinAndChineseNames) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"7", "AMBER"}, "501\tRavel Amber\tAmber Works\t7\n502\tamber\t琥珀示例有限公司\t7\n"},
        {{"8", "amb"}, "504\tAmber\tOther class\t8\n"},
        {{"7", "琥珀光"}, "503\t琥珀光\t琥珀光示例有限公司\t7\n"},
        {{"7", "tab"}, "506\tTab\\tCell\tBack\\\\slash\\nNext &quot;line&quot;\t7\n"},
    };
    for (const auto& c : cases) {
        // The name, the last argument, labels each case in a failure report.
        SCOPED_TRACE(c.args.back());
        const ProcessResult result = query(c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exitCode, 0);
    }
    // The service's session cookie went through the request routine into the store.
    EXPECT_TRUE(cookieStoreHolds("PHPSESSID"));
}

// Cell texts are pattern syntax for the later parser stages and the whole page
// is percent-decoded: these rows come out as the service's client shows them.
TEST_F(CliEndToEndTest, NamesWithPatternCharacters) {
    // Pattern trouble still gives status 0: for "kalo (" and "Q+" the row keeps its number and
    // name, the applicant and class cells stay empty, and the stage message goes to standard
    // error. "x%41y" finds "XAY Paper" because %41 decodes to A, and "sana &" matches the
    // undecoded "&amp;".
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } cases[] = {
        {{"20", "kalo ("}, "601\tKalo (Studio\t\t\n", kCompileFailed},
        {{"21", "Q+"}, "701\tQ+Verd\t\t\n", kNoMatch},
        {{"21", "zil.m"}, "702\tZil.Marko\tDot Firm\t21\n", ""},
        {{"16", "x%41y"}, "801\tXAY Paper\tPercent Firm\t16\n", ""},
        {{"30", "sana &"}, "901\tSana &amp; Rel\tAmp Firm\t30\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProcessResult result = query(c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.exitCode, 0);
    }
}

TEST_F(CliEndToEndTest, NoHitGivesTheMessageAndStatusOne) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json);
        std::vector<std::string> args{"7", "nothing like it"};
        // --json goes first so the name stays the last argument; with it, a no-hit query still
        // prints an empty array on standard output.
        if (json) args.insert(args.begin(), "--json");
        const ProcessResult result = query(args);
        EXPECT_EQ(result.out, json ? "[]\n" : "");
        EXPECT_EQ(result.err, kNoResult);
        EXPECT_EQ(result.exitCode, 1);
    }
}

// A service that cannot be reached is a failure, never "no hits": status 3, the
// failure message, and nothing on standard output, for one query as for many.
TEST_F(CliEndToEndTest, UnreachableHostIsAFailure) {
    // unusedLoopbackPort gives a port with no listener; a non-positive value means none was found,
    // and the test cannot go on.
    const int port = unusedLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        // The batch form runs two queries, one for each class in "7,8". Delay and retries are set
        // to 0 so both failures come back quickly; timedOut rules out a hang being mistaken for a
        // failure.
        const ProcessResult result =
            batch ? query({"--json", "--delay", "0", "--retries", "0", "--class", "7,8", "amber"}, host)
                  : query({"--json", "7", "amber"}, host);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(kFailurePrefix), std::string::npos) << result.err;
        EXPECT_EQ(result.exitCode, 3);
        if (batch) {
            // In batch mode each query gets its own status line on standard error, as
            // "NAME<tab>failed<tab>..."; exactly two such lines means both classes were reported.
            const auto lines = linesOf(result.err);
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) {
                                        return line.starts_with("amber\t") &&
                                               line.find("\tfailed\t") != std::string::npos;
                                    }),
                      2)
                << result.err;
        }
    }
}

// "a" matches rows 501, 502 and 506 in class 7, but not the Chinese-only 503. In JSON the cells
// are decoded: 506's name holds a real tab, its applicant a single backslash and a real newline,
// while &quot; stays an entity.
TEST_F(CliEndToEndTest, JsonOutputHasEveryCell) {
    const ProcessResult result = query({"--json", "7", "a"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    const auto rows = readJsonObjectArray(result.out);
    ASSERT_TRUE(rows.has_value()) << result.out;
    const std::vector<JsonObject> expected = {
        {{"number", "501"}, {"name", "Ravel Amber"}, {"applicant", "Amber Works"}, {"class", "7"}},
        {{"number", "502"}, {"name", "amber"}, {"applicant", "琥珀示例有限公司"}, {"class", "7"}},
        {{"number", "506"}, {"name", "Tab\tCell"}, {"applicant", "Back\\slash\nNext &quot;line&quot;"}, {"class", "7"}},
    };
    ASSERT_EQ(rows->size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        for (const char* key : {"number", "name", "applicant", "class"}) {
            SCOPED_TRACE(std::to_string(r) + " " + key);
            // Asserting the key exists first keeps at() from throwing and aborting the whole test
            // binary.
            ASSERT_EQ(rows->at(r).count(key), 1u);
            EXPECT_EQ(rows->at(r).at(key), expected[r].at(key));
        }
        // Exactly four keys: no cell beyond number, name, applicant and class may appear.
        EXPECT_EQ(rows->at(r).size(), 4u);
    }
}

TEST_F(CliEndToEndTest, DetailPageOfAKnownAndAnUnknownEntry) {
    // The text form prints the entry's name on the first line, then one label-tab-value line per
    // field.
    const ProcessResult text = query({"detail", "501", "7"});
    EXPECT_EQ(text.out,
              "Ravel Amber\n商标号\t501\n商标名称\tRavel Amber\n类别\t7\n申请人\tAmber Works\n申请日期\t2011-01-01\n"
              "状态\t已注册\n");
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.exitCode, 0);
    // The request went through the request routine and its cookie store.
    EXPECT_TRUE(cookieStoreHolds("PHPSESSID"));

    const ProcessResult html = query({"detail", "506", "7", "--html"});
    EXPECT_TRUE(html.out.starts_with("<!DOCTYPE html>")) << html.out;
    // The HTML page keeps the cell text raw, with the backslash and newline unescaped.
    EXPECT_NE(html.out.find("<td>Back\\slash\nNext &quot;line&quot;</td>"), std::string::npos) << html.out;
    EXPECT_EQ(html.exitCode, 0);

    // An unknown number is a failure, status 3, with the service's 404 named in the message, not a
    // no-hit.
    const ProcessResult unknown = query({"detail", "999", "7"});
    EXPECT_EQ(unknown.out, "");
    EXPECT_TRUE(unknown.err.starts_with(kFailurePrefix)) << unknown.err;
    EXPECT_NE(unknown.err.find("404"), std::string::npos) << unknown.err;
    EXPECT_EQ(unknown.exitCode, 3);

    const ProcessResult unreachable =
        query({"detail", "501", "7"}, "127.0.0.1:" + std::to_string(unusedLoopbackPort()));
    EXPECT_EQ(unreachable.out, "");
    EXPECT_TRUE(unreachable.err.starts_with(kFailurePrefix)) << unreachable.err;
    EXPECT_EQ(unreachable.exitCode, 3);
}

// A query that got no usable answer exits 3 with the failure message on
// standard error and nothing at all on standard output; the no-hit status 1
// keeps its meaning.
TEST(CliFailureTest, FailedQueriesExitThreeWithNothingOnStandardOutput) {
    // Copies the whitespace the service puts between table cells, so table holds one parseable
    // three-cell row.
    const std::string cell = "</td>\n\t                    <td>";
    const std::string table = "<table class=\"no_border\"><tr>\n                      \t<td>501" + cell + "琥珀" +
                              cell + "琥珀公司</td>\n</tr></table><div class=\"holder\"></div>";
    // Content-Length promises 1000 bytes, but the reset case sends only "<p>" after these headers,
    // so the body breaks off midway.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* what;
        RawReply reply;  // unused for the refused case
        int exitCode;
        std::string out;  // without --json
        std::string err;
    };
    // The over-the-cap reply has no length header and a body of 64 << 20 = 67108864 bytes plus 1,
    // one byte past 64 MiB. A 503 carrying a result table still gives status 0 and its row, with
    // class 7 taken from the query. A 200 page without the result markers counts as no hits.
    const std::vector<Case> cases = {
        {"refused", {}, 3, "", "查询失败：无法连接商标查询服务（连接被拒绝）。请检查网络后重试。\n"},
        {"reset mid-body",
         {head + "<p>", 0, RawReply::Then::Reset},
         3,
         "",
         "查询失败：无法连接商标查询服务（连接中断）。请检查网络后重试。\n"},
        {"over the cap",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", (std::size_t{64} << 20) + 1},
         3,
         "",
         "查询失败：无法连接商标查询服务（回复过大）。请检查网络后重试。\n"},
        {"503 without a table", RawReply::http("503 Service Unavailable", {}, "<html>busy</html>"), 3, "",
         "查询失败：商标查询服务返回错误（HTTP 503）。请稍后重试。\n"},
        {"503 with a table", RawReply::http("503 Service Unavailable", {}, table), 0, "501\t琥珀\t琥珀公司\t7\n", ""},
        {"200 without markers", RawReply::http("200 OK", {}, "<html>nothing</html>"), 1, "", kNoResult},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        const bool refused = std::string_view(c.what) == "refused";
        // A new server per case; the handler captures c by reference and answers every request
        // with that case's reply. In the refused case the server is built but never used.
        RawHttpServer server([&](const RawRequest&) { return c.reply; });
        const std::string host = "127.0.0.1:" + std::to_string(refused ? unusedLoopbackPort() : server.port());
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (json ? " --json" : ""));
            std::vector<std::string> args = {"--host", host, "--retries", "0", "7", "amber"};
            if (json) args.insert(args.begin(), "--json");
            const ProcessResult result =
                runProcess(TRADEMARK_QUERY_PATH, args, {{"XDG_DATA_HOME", (dir.path() / "data").string()}});
            EXPECT_FALSE(result.timedOut);
            EXPECT_EQ(result.exitCode, c.exitCode);
            EXPECT_EQ(result.err, c.err);
            // Without --json, or on failure, standard output must match exactly. With --json, a
            // no-hit prints an empty array, and for hits only the opening bracket is checked.
            if (!json || c.exitCode == 3) {
                EXPECT_EQ(result.out, c.out);
            } else if (c.exitCode == 1) {
                EXPECT_EQ(result.out, "[]\n");
            } else {
                EXPECT_TRUE(result.out.starts_with("[")) << result.out;
            }
        }
    }
}

// Every case must give status 2, nothing on standard output, and a standard error that starts with
// the program-name prefix and ends with the full usage text.
TEST(CliArgumentsTest, BadArgumentsGiveTheUsageAndStatusTwo) {
    const std::vector<std::string> cases[] = {
        {},
        {"7"},
        {"0", "x"},
        {"46", "x"},
        {"x", "y"},
        {"--bogus", "7", "x"},
        {"--host"},
        {"--host", "", "7", "x"},
        {"--host", "127.0.0.1:99999", "7", "x"},
        {"--host", "[::1", "7", "x"},
        {"--class", "3-99", "x"},
        {"--format", "xlsx", "7", "x"},
        {"7", "ok", "a😀"},
        {"detail", "x"},
    };
    const std::string usage = std::string(kCliUsage) + "\n";
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ProcessResult result = runProcess(TRADEMARK_QUERY_PATH, args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("trademark-query: ")) << result.err;
        EXPECT_TRUE(result.err.ends_with(usage)) << result.err;
    }
    const ProcessResult emoji = runProcess(TRADEMARK_QUERY_PATH, {"7", "a😀"});
    // The emoji case is run again to check that the message names the rejected code point and the
    // character itself.
    EXPECT_TRUE(emoji.err.starts_with("trademark-query: the name \"a😀\" holds U+1F600 \"😀\"")) << emoji.err;

    const ProcessResult help = runProcess(TRADEMARK_QUERY_PATH, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // Each fragment must appear in the help text on standard output, with nothing on standard
    // error.
    for (const char* part : {"usage: trademark-query", "--class", "--names-file", "--delay", "--retries", "--format",
                             "--bom", "--output", "--html", "detail NUMBER CLASS", "130",
                             "trademark-query --class all --format csv --bom --output vorn.csv vorn",
                             "--names-file names.txt --format xlsx --output names.xlsx"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    const ProcessResult version = runProcess(TRADEMARK_QUERY_PATH, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("trademark-query 1.")) << version.out;
}

}  // namespace

/*
 * Tests the writers of query results: escaped TSV, JSON arrays read back with the strict
 * readJsonObjectArray, batch TSV and JSON with query and class columns, JSON lines, RFC 4180 CSV
 * and one summary line per query. A ResultRow holds four cells, which come back under the keys
 * number, name, applicant and class, in that order. twoQueries supplies the shared input: one
 * query with awkward rows and one with no rows.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "JsonReader.h"
#include "cli/RowOutput.h"

namespace {

TEST(RowOutputTest, TsvEscapesSeparatorsAndBackslashes) {
    // Backslash is doubled, so a real TAB ("\t", which becomes backslash t) stays apart from the
    // two characters backslash and t (which become backslash backslash t).
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain 商标", "plain 商标"},     {"a\tb", "a\\tb"}, {"a\r\nb", "a\\r\\nb"},
        {"back\\slash", "back\\\\slash"}, {"\\t", "\\\\t"},  {"", ""},
    };
    for (const auto& [cell, escaped] : cases) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(escapeTsvCell(cell), escaped);
    }
    // formatTsv writes no header and ends each row with LF; no rows give empty text.
    EXPECT_EQ(formatTsv({{"1", "a\tb", "c", "7"}, {"2", "", "", ""}}), "1\ta\\tb\tc\t7\n2\t\t\t\n");
    EXPECT_EQ(formatTsv({}), "");
}

TEST(RowOutputTest, JsonEscapesEveryAwkwardCharacterAndReadsBack) {
    const std::vector<ResultRow> rows = {
        {"1", "quote \" backslash \\ slash /", "tab\tcr\rlf\nbell\x07 del\x7f", "7"},
        {"2", "商标 (测试)", "\x01\x1f\b\f", "45"},
    };
    const std::string json = formatJson(rows);
    EXPECT_NE(json.find("\\u0007"), std::string::npos);
    EXPECT_NE(json.find("\\u001f"), std::string::npos);
    const auto parsed = readJsonObjectArray(json);
    ASSERT_TRUE(parsed.has_value()) << json;
    ASSERT_EQ(parsed->size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(parsed->at(r).size(), 4u);
        EXPECT_EQ(parsed->at(r).at("number"), rows[r][0]);
        EXPECT_EQ(parsed->at(r).at("name"), rows[r][1]);
        EXPECT_EQ(parsed->at(r).at("applicant"), rows[r][2]);
        EXPECT_EQ(parsed->at(r).at("class"), rows[r][3]);
    }
    // An empty list still gives "[]" and LF.
    EXPECT_EQ(formatJson({}), "[]\n");
}

// Two queries of a run: one with rows holding every awkward character, one without.
std::vector<QueryResult> twoQueries() {
    // The second row's class cell is empty. The second query has a message but no rows.
    QueryResult first;
    first.query = {"vorn, \"q\"", 3};
    first.rows = {{"1", "a\tb", "c,d \"e\"", "3"}, {"2", "line\r\nbreak", " blank ", ""}};
    QueryResult second;
    second.query = {"商标", 45};
    second.messages = {"您输入的商标名称未有查询结果"};
    return {first, second};
}

// Each row carries its query, and the class is the query's even where the
// list's class cell stayed empty.
TEST(RowOutputTest, BatchFormatsCarryTheQuery) {
    // A header comes first, then one line per row in the order query, class, number, name,
    // applicant. The class column comes from the query, so the row whose class cell is empty still
    // shows 3. A query with no rows adds no line.
    const auto results = twoQueries();
    EXPECT_EQ(formatBatchTsv(results),
              "query\tclass\tnumber\tname\tapplicant\n"
              "vorn, \"q\"\t3\t1\ta\\tb\tc,d \"e\"\n"
              "vorn, \"q\"\t3\t2\tline\\r\\nbreak\t blank \n");
    const auto json = readJsonObjectArray(formatBatchJson(results));
    ASSERT_TRUE(json.has_value());
    ASSERT_EQ(json->size(), 2u);
    EXPECT_EQ(json->at(1), (JsonObject{{"query", "vorn, \"q\""},
                                       {"class", "3"},
                                       {"number", "2"},
                                       {"name", "line\r\nbreak"},
                                       {"applicant", " blank "}}));
    // A batch of only the rowless query is an empty array.
    EXPECT_EQ(formatBatchJson({results[1]}), "[]\n");

    // JSON lines write one object per row, each ending in LF. Turning the first LF into a comma
    // and wrapping the lines in brackets must read the same as the batch JSON, so each line
    // carries the same five keys.
    const std::string lines = formatJsonLines(results[0]);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    std::string asArray = "[" + lines + "]";
    asArray[asArray.find('\n')] = ',';
    EXPECT_EQ(readJsonObjectArray(asArray), json);
    EXPECT_EQ(formatJsonLines(results[1]), "");
}

// A field is quoted when it holds a comma, a quote, CR or LF, or when it starts or ends with a
// space or TAB; inner quotes are doubled. Inner spaces and TABs stay bare, as in the "a\tb" cell
// below.
TEST(RowOutputTest, CsvQuotesAfterRfc4180) {
    const std::pair<std::string_view, std::string_view> fields[] = {
        {"plain", "plain"},
        {"商标", "商标"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\r\nb", "\"a\r\nb\""},
        {"a\nb", "\"a\nb\""},
        {" lead", "\" lead\""},
        {"trail\t", "\"trail\t\""},
        {"in side", "in side"},
    };
    for (const auto& [field, written] : fields) {
        SCOPED_TRACE(field);
        EXPECT_EQ(csvField(field), written);
    }
    // Every record ends in CRLF, and a CRLF inside a cell stays inside its quotes. Passing true
    // only puts a byte-order mark in front.
    const std::string csv = formatCsv(twoQueries(), false);
    EXPECT_EQ(csv,
              "query,class,number,name,applicant\r\n"
              "\"vorn, \"\"q\"\"\",3,1,a\tb,\"c,d \"\"e\"\"\"\r\n"
              "\"vorn, \"\"q\"\"\",3,2,\"line\r\nbreak\",\" blank \"\r\n");
    EXPECT_EQ(formatCsv(twoQueries(), true), "\xEF\xBB\xBF" + csv);
}

// Each line gives query, class, outcome, then the query's message. "after N attempts" shows for 2
// and 3 attempts but not for the first query, whose attempts are left at their default, and one
// row reads "1 hit".
TEST(RowOutputTest, SummaryLinePerQuery) {
    auto results = twoQueries();
    QueryResult failed;
    failed.query = {"x", 7};
    failed.failed = true;
    failed.attempts = 3;
    failed.messages = {"查询失败：无法连接商标查询服务。"};
    results.push_back(failed);
    results[1].rows.resize(1);
    results[1].attempts = 2;
    EXPECT_EQ(formatSummary(results),
              "vorn, \"q\"\t3\t2 hits\n"
              "商标\t45\t1 hit after 2 attempts\t您输入的商标名称未有查询结果\n"
              "x\t7\tfailed after 3 attempts\t查询失败：无法连接商标查询服务。\n");
    results[1].rows.clear();
    // With no rows the outcome is "no hits".
    EXPECT_EQ(outcomeText(results[1]), "no hits after 2 attempts");
}

// The reader the end-to-end tests rely on must refuse what is not JSON.
TEST(RowOutputTest, JsonReaderIsStrict) {
    // Refused are empty input, an unclosed array or object, a number value, a trailing comma, a
    // raw TAB in a string, an unknown escape, a lone surrogate, a duplicate key, text after the
    // array, and a top-level object.
    for (const char* bad : {"", "[", "[{]", "[{\"a\":1}]", "[{\"a\":\"x\",}]", "[{\"a\":\"\t\"}]", "[{\"a\":\"\\x\"}]",
                            "[{\"a\":\"\\ud800\"}]", "[{\"a\":\"x\",\"a\":\"y\"}]", "[] x", "{}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(readJsonObjectArray(bad).has_value());
    }
    // Whitespace around tokens is allowed, a surrogate pair becomes one 4-byte UTF-8 character,
    // and \/ reads as /.
    const auto good = readJsonObjectArray(" [ {\"k\" : \"\\u5546\\ud83d\\ude00\\/\"} ] ");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->at(0).at("k"), "商\xF0\x9F\x98\x80/");
}

}  // namespace

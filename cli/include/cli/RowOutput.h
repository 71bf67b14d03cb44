#pragma once
// The result rows as trademark-query writes them, and the per-query summary.
// Every text in and out is UTF-8. Pure functions: any thread may call them.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cli/QueryResult.h"

// A row of a run of several queries: the query it came from, then the row. The
// class is the query's, which is what the list shows in its class column.
inline constexpr std::array<std::string_view, 5> kBatchColumns = {"query", "class", "number", "name", "applicant"};
using BatchRow = std::array<std::string, 5>;

// Every row of the results in order, with its query.
std::vector<BatchRow> batchRows(const std::vector<QueryResult>& results);

// A cell for a TAB-separated line: backslash, TAB, CR and LF written as \\, \t, \r, \n.
std::string escapeTsvCell(std::string_view cell);

// One line per row, the four escaped cells separated by TAB.
std::string formatTsv(const std::vector<ResultRow>& rows);

// The header line (kBatchColumns) and one line per row, cells escaped as above.
std::string formatBatchTsv(const std::vector<QueryResult>& results);

// A JSON string literal with the text escaped (quotes included). The text must
// be UTF-8; control characters become escapes.
std::string jsonString(std::string_view text);

// One JSON array of objects with the keys number, name, applicant and class, in
// row order, ended by a line break; "[]" when there is no row.
std::string formatJson(const std::vector<ResultRow>& rows);

// One JSON array of objects with the keys of kBatchColumns, ended by a line break.
std::string formatBatchJson(const std::vector<QueryResult>& results);

// One JSON object (keys of kBatchColumns) per row of the one query, each on a line
// of its own; empty when the query listed no row.
std::string formatJsonLines(const QueryResult& result);

// A field for CSV (RFC 4180): quoted when it holds a comma, a quote, CR or LF,
// or begins or ends with a blank; quotes inside doubled.
std::string csvField(std::string_view field);

// RFC 4180: the header record (kBatchColumns) and one record per row, every
// record ended by CR LF; with bom the UTF-8 byte-order mark first.
std::string formatCsv(const std::vector<QueryResult>& results, bool bom);

// The query's outcome in a few words: "2 hits", "no hits", "failed", with
// " after N attempts" when it took more than one.
std::string outcomeText(const QueryResult& result);

// One line per query: name, class, outcomeText and the messages the query
// showed, escaped and separated as in formatTsv.
std::string formatSummary(const std::vector<QueryResult>& results);

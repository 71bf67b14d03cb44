/*
 * Turns query results into the output texts: TSV with backslash escapes, a JSON array, one JSON
 * object a line, CSV after RFC 4180, and a per-query TSV summary. The single-query forms take the
 * result rows as they are. The batch forms first flatten every result through batchRows, which
 * puts each row after its query's name and class, and use kBatchColumns as the header or the keys.
 */
#include "cli/RowOutput.h"

#include <cstdio>
#include <string>

std::string escapeTsvCell(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    for (const char c : cell) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// Works for any indexable container of strings: result rows, batch rows, header arrays and the
// summary's field vectors.
template <typename Cells>
void appendTsvLine(std::string& out, const Cells& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += '\t';
        out += escapeTsvCell(cells[i]);
    }
    out += '\n';
}

BatchRow batchRow(const QueryResult& result, const ResultRow& row) {
    // Gives the query's name and its class as text, then the row's first three cells; the row's
    // fourth cell is not carried over.
    return {result.query.name, std::to_string(result.query.classNumber), row[0], row[1], row[2]};
}

// {"key": "value", ...} with the keys in order.
template <typename Keys, typename Values>
std::string jsonObject(const Keys& keys, const Values& values) {
    // Expects values to hold at least as many entries as keys; each key and each value is escaped
    // through jsonString.
    std::string out = "{";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) out += ", ";
        out.append(jsonString(keys[i])).append(": ").append(jsonString(values[i]));
    }
    return out + "}";
}

// The objects as one JSON array, one object a line.
std::string jsonArray(const std::vector<std::string>& objects) {
    // An empty list still gives a valid array. Otherwise every object but the last ends with a
    // comma.
    if (objects.empty()) return "[]\n";
    std::string out = "[\n";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        out.append("  ").append(objects[i]).append(i + 1 < objects.size() ? ",\n" : "\n");
    }
    return out + "]\n";
}

}  // namespace

std::vector<BatchRow> batchRows(const std::vector<QueryResult>& results) {
    std::vector<BatchRow> rows;
    for (const QueryResult& result : results) {
        for (const ResultRow& row : result.rows) rows.push_back(batchRow(result, row));
    }
    return rows;
}

std::string formatTsv(const std::vector<ResultRow>& rows) {
    std::string out;
    for (const ResultRow& row : rows) appendTsvLine(out, row);
    return out;
}

std::string formatBatchTsv(const std::vector<QueryResult>& results) {
    std::string out;
    appendTsvLine(out, kBatchColumns);
    for (const BatchRow& row : batchRows(results)) appendTsvLine(out, row);
    return out;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string formatJson(const std::vector<ResultRow>& rows) {
    static constexpr std::array<std::string_view, 4> kKeys = {"number", "name", "applicant", "class"};
    std::vector<std::string> objects;
    for (const ResultRow& row : rows) objects.push_back(jsonObject(kKeys, row));
    return jsonArray(objects);
}

std::string formatBatchJson(const std::vector<QueryResult>& results) {
    std::vector<std::string> objects;
    for (const BatchRow& row : batchRows(results)) objects.push_back(jsonObject(kBatchColumns, row));
    return jsonArray(objects);
}

std::string formatJsonLines(const QueryResult& result) {
    std::string out;
    // Each answered query's rows can be appended on their own, because every line is a complete
    // object and no array encloses them.
    for (const ResultRow& row : result.rows) out.append(jsonObject(kBatchColumns, batchRow(result, row))).append("\n");
    return out;
}

std::string csvField(std::string_view field) {
    // A field is quoted when it holds a comma, a quote, a CR or an LF, or when it starts or ends
    // with a space or a TAB. Inside the quotes each quote is doubled, so 5" box becomes "5"" box".
    const bool quoted = field.find_first_of(",\"\r\n") != std::string_view::npos || field.starts_with(' ') ||
                        field.ends_with(' ') || field.starts_with('\t') || field.ends_with('\t');
    if (!quoted) return std::string(field);
    std::string out = "\"";
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string formatCsv(const std::vector<QueryResult>& results, bool bom) {
    // Records end with CRLF, and the optional byte-order mark goes before the header record.
    std::string out = bom ? "\xEF\xBB\xBF" : "";
    const auto appendRecord = [&out](const auto& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out += ',';
            out += csvField(fields[i]);
        }
        out += "\r\n";
    };
    appendRecord(kBatchColumns);
    for (const BatchRow& row : batchRows(results)) appendRecord(row);
    return out;
}

std::string outcomeText(const QueryResult& result) {
    std::string text;
    if (result.failed) {
        text = "failed";
    } else if (result.rows.empty()) {
        text = "no hits";
    } else {
        text = std::to_string(result.rows.size()) + (result.rows.size() == 1 ? " hit" : " hits");
    }
    // A result found on the first try adds nothing here: it reads "3 hits", and after one retry "3
    // hits after 2 attempts".
    if (result.attempts > 1) text += " after " + std::to_string(result.attempts) + " attempts";
    return text;
}

std::string formatSummary(const std::vector<QueryResult>& results) {
    std::string out;
    for (const QueryResult& result : results) {
        std::vector<std::string> fields = {result.query.name, std::to_string(result.query.classNumber),
                                           outcomeText(result)};
        // Each message takes a TAB-separated cell of its own, after the name, the class and the
        // outcome.
        fields.insert(fields.end(), result.messages.begin(), result.messages.end());
        appendTsvLine(out, fields);
    }
    return out;
}

/*
 * Writes the results as an xlsx workbook with libxlsxwriter: a "rows" sheet of the flattened batch
 * rows and a "summary" sheet with one line per query. Sheet wraps a worksheet, writes each cell to
 * the row last started, cuts over-long text and widens its columns to fit. It sets the widths only
 * when sizeColumns is called at the end. The workbook goes to a .part file that is renamed over
 * the target once closed; cut cells and rows that did not fit become warnings.
 */
#include "cli/XlsxOutput.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "Utf8.h"
#include "cli/RowOutput.h"

namespace {

// The most characters a cell holds, and the most rows a sheet has.
constexpr std::size_t kCellCharacters = 32767;
constexpr std::size_t kSheetRows = 1048576;
// Column widths start at the narrowest and never grow past the widest.
constexpr double kNarrowest = 6;
constexpr double kWidest = 60;

constexpr std::array<std::string_view, 5> kSummaryColumns = {"query", "class", "hits", "outcome", "messages"};

// A cell's text cut to what a cell holds; counts the cut.
std::string cellText(std::string_view text, int& cutCells) {
    // Counts decoded characters, with an invalid byte counted as one, and cuts just before the
    // 32768th.
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += readUtf8Char(text, pos).length) {
        if (++characters > kCellCharacters) {
            ++cutCells;
            return std::string(text.substr(0, pos));
        }
    }
    return std::string(text);
}

// Columns the longest line of the text takes.
double textWidth(std::string_view text) {
    int widest = 0;
    int width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = readUtf8Char(text, pos);
        // A line feed starts a new line, so a cell of joined messages is as wide as its longest
        // line. A wide character counts 2, so two CJK characters take 4 columns.
        width = c.codePoint == '\n' ? 0 : width + displayWidth(c.codePoint);
        widest = std::max(widest, width);
        pos += c.length;
    }
    return widest;
}

// One sheet being filled: writes cells, remembers how wide each column must be.
class Sheet {
  public:
    Sheet(lxw_workbook* workbook, const char* name, lxw_format* headerFormat, std::size_t columns)
        : sheet_(workbook_add_worksheet(workbook, name)), widths_(columns, kNarrowest) {
        // The header row stays in view while scrolling.
        worksheet_freeze_panes(sheet_, 1, 0);
        headerFormat_ = headerFormat;
    }

    // False when the sheet has no row left.
    bool startRow() {
        // Row 0 is the header, so 1048575 data rows fit on a sheet.
        if (nextRow_ >= kSheetRows) return false;
        row_ = static_cast<lxw_row_t>(nextRow_++);
        return true;
    }

    void text(std::size_t column, std::string_view value) {
        const std::string cell = cellText(value, cutCells_);
        worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(column), cell.c_str(), format());
        fit(column, textWidth(cell));
    }

    void number(std::size_t column, double value) {
        worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(column), value, format());
        // The width is the number of digits in the whole number, so 45 counts as 2 columns.
        fit(column, textWidth(std::to_string(static_cast<long long>(value))));
    }

    template <std::size_t N>
    void header(const std::array<std::string_view, N>& names) {
        startRow();
        for (std::size_t i = 0; i < N; ++i) text(i, names[i]);
    }

    void sizeColumns() {
        for (std::size_t i = 0; i < widths_.size(); ++i) {
            const auto column = static_cast<lxw_col_t>(i);
            worksheet_set_column(sheet_, column, column, widths_[i], nullptr);
        }
    }

    int cutCells() const { return cutCells_; }

  private:
    // Only the first row, the header, gets the bold format.
    lxw_format* format() const { return row_ == 0 ? headerFormat_ : nullptr; }
    // Adds 2 columns of margin, and widths only grow: a 10-column text takes a width of 6 to 12,
    // and a later 4-column text leaves it at 12.
    void fit(std::size_t column, double width) { widths_[column] = std::clamp(width + 2, widths_[column], kWidest); }

    lxw_worksheet* sheet_;
    lxw_format* headerFormat_ = nullptr;
    std::vector<double> widths_;
    std::size_t nextRow_ = 0;
    lxw_row_t row_ = 0;
    int cutCells_ = 0;
};

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out.append(out.empty() ? "" : "\n").append(line);
    return out;
}

}  // namespace

std::string writeXlsx(const std::string& path, const std::vector<QueryResult>& results,
                      std::vector<std::string>& warnings) {
    // Written beside the target and moved over it when whole, so a failure never
    // leaves a broken workbook or destroys the one that was there.
    const std::string partPath = path + ".part";
    lxw_workbook* workbook = workbook_new(partPath.c_str());
    if (workbook == nullptr) return "cannot create the workbook";
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);

    Sheet rows(workbook, "rows", bold, kBatchColumns.size());
    rows.header(kBatchColumns);
    std::size_t leftOut = 0;
    for (const BatchRow& row : batchRows(results)) {
        if (!rows.startRow()) {
            ++leftOut;
            continue;
        }
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i == 1) {
                // The class is written as a number; batchRow built this text from an integer.
                rows.number(i, std::stoi(row[i]));
            } else {
                rows.text(i, row[i]);
            }
        }
    }
    rows.sizeColumns();

    Sheet summary(workbook, "summary", bold, kSummaryColumns.size());
    summary.header(kSummaryColumns);
    for (const QueryResult& result : results) {
        if (!summary.startRow()) break;
        summary.text(0, result.query.name);
        summary.number(1, result.query.classNumber);
        // A failed query leaves its hits cell empty instead of writing 0.
        if (!result.failed) summary.number(2, static_cast<double>(result.rows.size()));
        summary.text(3, outcomeText(result));
        summary.text(4, joinLines(result.messages));
    }
    summary.sizeColumns();

    // Warnings are added only once the workbook is in place. On a close or rename failure the
    // caller gets the error text and no warnings.
    const lxw_error closed = workbook_close(workbook);
    std::error_code ignored;
    const std::filesystem::path part = pathFromUtf8(partPath);
    if (closed != LXW_NO_ERROR) {
        std::filesystem::remove(part, ignored);
        return lxw_strerror(closed);
    }
    std::error_code moved;
    std::filesystem::rename(part, pathFromUtf8(path), moved);
    if (moved) {
        std::filesystem::remove(part, ignored);
        return moved.message();
    }
    if (const int cut = rows.cutCells() + summary.cutCells(); cut > 0)
        warnings.push_back(std::to_string(cut) + " cells longer than 32767 characters were cut in the workbook");
    if (leftOut > 0)
        warnings.push_back(std::to_string(leftOut) + " rows beyond the sheet's last row are not in the workbook");
    return {};
}

// Parsing result tables of growing size. The time per row should stay flat from 50
// to 50,000 rows: each row's anchored searches look only where the anchor can end
// before a cell boundary, and the cell suffix after the anchor is compiled once.
// The two tables whose anchors repeat (empty number cells, numbers that are tails
// of one another) cost one search per distinct anchor; what remains is the list
// operations the cascade makes, one pass per match.
//
//     build/bench/query/bench_query --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//     --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "query/ResultParser.h"
#include "text/CodePage.h"
#include "toolkit_fixture/RecordingToolkit.h"

namespace {

// A table in the service's layout.
Text tableOf(const std::vector<std::array<Text, 3>>& rows) {
    Text table;
    for (const auto& [number, name, applicant] : rows) {
        table += "<tr>\n                      \t<td>" + number + "</td>\n\t                    <td>" + name +
                 "</td>\n\t                    <td>" + applicant +
                 "</td>\n\t                    <td>2020-01-01</td>\n</tr>\n";
    }
    return table;
}

// Numbers, Chinese and Latin names, applicants.
Text ordinaryTable(int rows) {
    const Text chinese = utf8ToGbk("商标");
    const Text company = utf8ToGbk("有限公司");
    std::vector<std::array<Text, 3>> cells;
    for (int i = 0; i < rows; ++i) {
        cells.push_back({std::to_string(10000000 + i * 7), (i % 2 ? chinese : Text("Brand ")) + std::to_string(i),
                         "Owner " + std::to_string(i % 97) + company});
    }
    return tableOf(cells);
}

Text emptyNumbersTable(int rows) {
    std::vector<std::array<Text, 3>> cells;
    for (int i = 0; i < rows; ++i) cells.push_back({"", "Name " + std::to_string(100000 + i), "Owner"});
    return tableOf(cells);
}

Text tailNumbersTable(int rows) {
    std::vector<std::array<Text, 3>> cells;
    for (int i = 1; i <= rows; ++i) cells.push_back({Text(std::size_t(i), '1'), "Name " + std::to_string(i), "Owner"});
    return tableOf(cells);
}

// The window operations over a plain list, as cheap as a list can be: the parser's
// own cost is what is measured.
class ListToolkit : public Toolkit {
  public:
    void clearRows() override { rows_.clear(); }
    int appendRow() override {
        rows_.emplace_back();
        return static_cast<int>(rows_.size()) - 1;
    }
    void deleteRow(int row) override {
        if (row >= 0 && row < static_cast<int>(rows_.size())) rows_.erase(rows_.begin() + row);
    }
    void setCell(int row, int column, const Text& text) override {
        if (row >= 0 && row < static_cast<int>(rows_.size())) rows_[std::size_t(row)][std::size_t(column & 3)] = text;
    }
    Text cellText(int row, int column) override { return rows_.at(std::size_t(row))[std::size_t(column & 3)]; }
    int currentRow() override { return current_; }
    void setCurrentRow(int row) override { current_ = row; }
    void setVisible(Control, bool) override {}
    void setProgressPosition(int) override {}
    int progressPosition() override { return 0; }
    void addClassItem(const Text&) override {}
    int selectedClassIndex() override { return 0; }
    Text nameText() override { return {}; }
    void setStatusText(int, const Text&) override {}
    void navigateBrowser(const Text&) override {}
    void openUrlExternally(const Text&) override {}
    void showMessage(const Text&, int) override {}
    void startWorker(std::function<void()> routine) override { routine(); }
    void processPendingEvents() override {}

  private:
    std::vector<std::array<Text, 4>> rows_;
    int current_ = -1;
};

template <class ListKind>
void parseTable(benchmark::State& state, Text (*makeTable)(int), const ParseOptions& options) {
    const int rows = static_cast<int>(state.range(0));
    const Text table = makeTable(rows);
    for (auto _ : state) {
        ListKind toolkit;
        benchmark::DoNotOptimize(parseResultRows(toolkit, table, options));
    }
    state.counters["per_row"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const ParseOptions kPlain{TableSearch::plain, StageCache::search};

void BM_ParseResultRows(benchmark::State& state) { parseTable<ListToolkit>(state, ordinaryTable, {}); }
void BM_ParseResultRowsPlain(benchmark::State& state) { parseTable<ListToolkit>(state, ordinaryTable, kPlain); }
void BM_ParseResultRowsRecorded(benchmark::State& state) { parseTable<RecordingToolkit>(state, ordinaryTable, {}); }
void BM_ParseEmptyNumbers(benchmark::State& state) { parseTable<ListToolkit>(state, emptyNumbersTable, {}); }
void BM_ParseEmptyNumbersPlain(benchmark::State& state) { parseTable<ListToolkit>(state, emptyNumbersTable, kPlain); }
void BM_ParseTailNumbers(benchmark::State& state) { parseTable<ListToolkit>(state, tailNumbersTable, {}); }
void BM_ParseTailNumbersPlain(benchmark::State& state) { parseTable<ListToolkit>(state, tailNumbersTable, kPlain); }

BENCHMARK(BM_ParseResultRows)->Arg(50)->Arg(500)->Arg(2000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseResultRowsPlain)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseResultRowsRecorded)->Arg(2000)->Unit(benchmark::kMillisecond);
// The plain parse of the two tables is quadratic in searches: compared at small sizes.
BENCHMARK(BM_ParseEmptyNumbers)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseEmptyNumbersPlain)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTailNumbers)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTailNumbersPlain)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

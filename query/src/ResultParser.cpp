#include "query/ResultParser.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Globals.h"
#include "cancel/CancelToken.h"
#include "regex/GbkCellSearch.h"
#include "regex/RegexMatcher.h"
#include "regex/RegexSubject.h"

static_assert(rowPattern.size() == 47);
static_assert(nextCellSuffix.size() == 46);

namespace {

// Every stage compiles with letter case ignored, multiline off, global on and
// the quote marker on.
constexpr bool kCaseSensitive = false;
constexpr bool kMultiline = false;
constexpr bool kGlobal = true;
constexpr bool kQuoteMarker = true;

// Every stage's pattern is a literal part, then "([\s\S]*?)" up to the end of the
// cell: the row's start for stage 1, the anchor and the cell boundary for stages 2
// and 3.
constexpr std::string_view kLazyCell = "([\\s\\S]*?)";
constexpr std::string_view kCellEnd = "</td>";
constexpr std::string_view kRowStart = rowPattern.substr(0, rowPattern.size() - kLazyCell.size() - kCellEnd.size());
constexpr std::string_view kCellBoundary =
    nextCellSuffix.substr(0, nextCellSuffix.size() - kLazyCell.size() - kCellEnd.size());
static_assert(rowPattern.substr(kRowStart.size()) == nextCellSuffix.substr(kCellBoundary.size()));
static_assert(rowPattern.ends_with(kCellEnd) && rowPattern.substr(kRowStart.size()).starts_with(kLazyCell));
static_assert(kRowStart.find('(') == std::string_view::npos && kCellBoundary.find('(') == std::string_view::npos);

// The cell boundary as the index of an indexed subject holds it.
std::u16string cellBoundary() { return std::u16string(kCellBoundary.begin(), kCellBoundary.end()); }

bool runCancelled() {
    const CancelToken* run = CancelToken::current();
    return run && run->cancelled();
}

// What a stage finds for one anchor: whether its pattern compiled, and group 1
// of each match.
struct StageResult {
    bool compiled = false;
    std::vector<Text> cells;
    // Stage 3's result for each cell, noted as stage 3 asks for it: a kept result
    // read again leads straight to those, without looking each cell up. Not owned
    // (a cell may be its own anchor's result); the kept results own them.
    mutable std::vector<std::weak_ptr<const StageResult>> cellResults;
};

// Group 1 of each of the matcher's matches.
std::vector<Text> firstGroups(const RegexMatcher& matcher) {
    std::vector<Text> groups;
    groups.reserve(static_cast<std::size_t>(matcher.matchCount()));
    for (int i = 1; i <= matcher.matchCount(); ++i) groups.push_back(matcher.subMatchText(i, 1));
    return groups;
}

// The table as the stages search it: directly in GBK where that gives the
// engine's result, else converted once (and indexed at the cell boundaries
// unless the plain search was asked for) when a search first needs the engine.
class TableSubject {
  public:
    TableSubject(const Text& table, TableSearch search) : table_(table), search_(search) {
        if (search == TableSearch::direct) direct_ = std::make_unique<GbkCellSearch>(table, kCellBoundary, kCellEnd);
    }

    // The direct search for stages 2 and 3; null unless asked for.
    const GbkCellSearch* direct() const { return direct_.get(); }

    const std::shared_ptr<const RegexSubject>& converted() {
        if (!converted_) {
            converted_ = std::make_shared<const RegexSubject>(
                table_, search_ == TableSearch::plain ? std::u16string() : cellBoundary());
        }
        return converted_;
    }

    // The stage's pattern for anchor: the anchor before nextCellSuffix.
    StageResult anchored(const Text& anchor) {
        StageResult result;
        if (direct_ && direct_->textIsPlain()) {
            if (std::optional<std::vector<std::string_view>> cells = direct_->groups(anchor)) {
                result.compiled = true;
                result.cells.assign(cells->begin(), cells->end());
                return result;
            }
            // A cancelled run's search ends as the engine's would, failed.
            if (runCancelled()) return result;
        }
        RegexMatcher matcher;
        result.compiled = matcher.compile(concatText(anchor, nextCellSuffix), converted(), kCaseSensitive, kMultiline,
                                          kGlobal, kQuoteMarker);
        result.cells = firstGroups(matcher);
        return result;
    }

  private:
    const Text& table_;
    TableSearch search_;
    std::unique_ptr<GbkCellSearch> direct_;
    std::shared_ptr<const RegexSubject> converted_;
};

// Stages 2 and 3 compile the same kind of pattern, the anchor before
// nextCellSuffix, with the same settings over the same table, so within one parse
// an anchor's result is the same whichever stage asks and however often. The first
// search for an anchor is kept and later ones read it; the outcome is the same as
// searching again, without the repeated work (which makes a table with empty
// number cells, or numbers that are tails of one another, cost a search per match).
class StageResults {
  public:
    StageResults(const Text& table, const ParseOptions& options)
        : subject_(std::make_unique<TableSubject>(table, options.search)), cache_(options.cache) {}

    TableSubject& subject() { return *subject_; }

    std::shared_ptr<const StageResult> forAnchor(const Text& anchor) { return lookUp(anchor).first; }

    // The result for cell k of from, a stage 2 result, as anchor.
    std::shared_ptr<const StageResult> forCell(const StageResult& from, std::size_t k) {
        if (k < from.cellResults.size()) {
            if (std::shared_ptr<const StageResult> noted = from.cellResults[k].lock()) return noted;
        }
        auto [result, kept] = lookUp(from.cells[k]);
        if (kept) {
            from.cellResults.resize(from.cells.size());
            from.cellResults[k] = result;
        }
        return result;
    }

  private:
    // The result for anchor, and whether it is one kept for reuse.
    std::pair<std::shared_ptr<const StageResult>, bool> lookUp(const Text& anchor) {
        if (cache_ == StageCache::reuse) {
            const auto found = results_.find(anchor);
            if (found != results_.end()) return {found->second, true};
        }
        auto result = std::make_shared<StageResult>(subject_->anchored(anchor));
        // A search cut short by a cancel says nothing about the table. Most anchors
        // of an ordinary table occur once; a result is kept when its anchor comes
        // a second time.
        const bool kept = cache_ == StageCache::reuse && !runCancelled() && seenBefore(anchor);
        if (kept) keep(anchor, result);
        return {std::move(result), kept};
    }

    // The results kept are bounded; past the bound the oldest go (all of them at
    // once: a table with that many distinct anchors rarely repeats one soon).
    static constexpr std::size_t kKeptBytes = 16u << 20;

    // Whether an anchor with the same hash was searched before in this parse (one
    // that only shares the hash makes a result kept early, nothing worse).
    bool seenBefore(const Text& anchor) {
        const std::size_t bit = std::hash<Text>{}(anchor) % kSeenBits;
        const bool seen = seen_[bit];
        seen_[bit] = true;
        return seen;
    }

    void keep(const Text& anchor, const std::shared_ptr<const StageResult>& result) {
        std::size_t bytes = sizeof(StageResult) + 2 * sizeof(Text) + anchor.size() + 64;
        for (const Text& cell : result->cells) bytes += sizeof(Text) + sizeof(result->cellResults[0]) + cell.size();
        if (bytes_ + bytes > kKeptBytes) {
            results_.clear();
            bytes_ = 0;
        }
        results_.emplace(anchor, result);
        bytes_ += bytes;
    }

    std::unique_ptr<TableSubject> subject_;
    StageCache cache_;
    std::unordered_map<Text, std::shared_ptr<const StageResult>> results_;
    std::size_t bytes_ = 0;
    static constexpr std::size_t kSeenBits = std::size_t{1} << 20;
    std::vector<bool> seen_ = std::vector<bool>(kSeenBits);
};

struct ParseRun {
    Toolkit& toolkit;
    StageResults stageResults;
    // The class a run writes into column 3. Only a run that has been superseded can
    // see it change, and such a run's writes are dropped.
    Text classNumber;
};

ParseRun makeRun(Toolkit& toolkit, const Text& subject, const ParseOptions& options) {
    return {toolkit, StageResults(subject, options), loadGlobal(Global::classNumber)};
}

// Stage 1's number cells: group 1 of each match of rowPattern; nullopt when the
// pattern failed to compile.
std::optional<std::vector<Text>> rowNumbers(TableSubject& subject) {
    if (const GbkCellSearch* stageCells = subject.direct()) {
        const GbkCellSearch rows(*stageCells, kRowStart, kCellEnd);
        if (rows.textIsPlain()) {
            if (std::optional<std::vector<std::string_view>> cells = rows.groups({})) {
                return std::vector<Text>(cells->begin(), cells->end());
            }
            if (runCancelled()) return std::nullopt;
        }
    }
    RegexMatcher matcher;
    if (!matcher.compile(rowPattern, subject.converted(), kCaseSensitive, kMultiline, kGlobal, kQuoteMarker)) {
        return std::nullopt;
    }
    return firstGroups(matcher);
}

// Shows the stage's message when its anchored pattern failed to compile or found
// nothing; true when there are matches to write.
bool anchoredMatched(const ParseRun& run, const StageResult& result) {
    if (!result.compiled) {
        run.toolkit.showMessage(Text(kRegexFailedMessage));
        return false;
    }
    if (result.cells.empty()) {
        run.toolkit.showMessage(Text(kMatchFailedMessage));
        return false;
    }
    return true;
}

int fillApplicantCellsFor(ParseRun& run, const std::shared_ptr<const StageResult>& result) {
    if (!anchoredMatched(run, *result)) return 0;
    Toolkit& toolkit = run.toolkit;
    for (const Text& applicant : result->cells) {
        if (runCancelled()) break;
        // A temporary row after the last real one takes the focus while the
        // applicant goes into the real one.
        const int n = toolkit.appendRow();
        toolkit.setCurrentRow(n);
        toolkit.setCell(n - 1, 2, applicant);
        toolkit.deleteRow(n);
        toolkit.setCell(n - 1, 3, run.classNumber);
    }
    return static_cast<int>(result->cells.size());
}

int fillNameCellsFor(ParseRun& run, const Text& rowNumber) {
    const std::shared_ptr<const StageResult> result = run.stageResults.forAnchor(rowNumber);
    if (!anchoredMatched(run, *result)) return 0;
    Toolkit& toolkit = run.toolkit;
    for (std::size_t k = 0; k < result->cells.size(); ++k) {
        if (runCancelled()) break;
        const Text& name = result->cells[k];
        // Appending and deleting at once finds the index of the last row.
        const int n = toolkit.appendRow();
        toolkit.deleteRow(n);
        toolkit.setCell(n - 1, 1, name);
        storeGlobal(Global::rowName, name);
        fillApplicantCellsFor(run, run.stageResults.forCell(*result, k));
    }
    return static_cast<int>(result->cells.size());
}

}  // namespace

int parseResultRows(Toolkit& toolkit, const Text& subject, const ParseOptions& options) {
    ParseRun run = makeRun(toolkit, subject, options);
    const std::optional<std::vector<Text>> numbers = rowNumbers(run.stageResults.subject());
    if (!numbers) {
        toolkit.showMessage(Text(kRegexFailedMessage));
        return 0;
    }
    const int count = static_cast<int>(numbers->size());
    if (count == 0) {
        toolkit.setVisible(Control::busyProgress, false);
        toolkit.setVisible(Control::busyLabel, false);
        toolkit.showMessage(Text(kNoResultMessage));
        return 0;
    }
    for (int i = 0; i < count && !runCancelled(); ++i) {
        const int row = toolkit.appendRow();
        toolkit.setCurrentRow(row);
        const Text& number = (*numbers)[static_cast<std::size_t>(i)];
        toolkit.setCell(row, 0, number);
        storeGlobal(Global::rowNumber, number);
        fillNameCellsFor(run, number);
    }
    return count;
}

int fillNameCells(Toolkit& toolkit, const Text& subject) {
    ParseRun run = makeRun(toolkit, subject, {});
    return fillNameCellsFor(run, loadGlobal(Global::rowNumber));
}

int fillApplicantCells(Toolkit& toolkit, const Text& subject) {
    ParseRun run = makeRun(toolkit, subject, {});
    return fillApplicantCellsFor(run, run.stageResults.forAnchor(loadGlobal(Global::rowName)));
}

#define PCRE2_CODE_UNIT_WIDTH 16
#include "regex/RegexMatcher.h"

#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PatternSyntax.h"
#include "cancel/CancelToken.h"
#include "text/CodePage.h"
#include "text/TextBetween.h"

namespace {

// Bounds on one search. The match limit stops catastrophic backtracking within
// a fraction of a second on ordinary subjects; it grows with the subject so that
// a lazy scan across a huge cell still completes. The depth and heap limits bound
// the interpreter when JIT is unavailable; the offsets cap bounds the memory of
// the match list.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kMatchLimitPerUnit = 2;
constexpr std::uint32_t kDepthLimit = 100'000;
constexpr std::uint32_t kHeapLimitKib = 256 * 1024;
constexpr std::size_t kJitStackStart = 64 * 1024;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;
constexpr std::size_t kMaxStoredOffsets = 32u << 20;
constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();

// The match limit holds for each start position on its own, so a pattern that
// backtracks just below it everywhere would cost the limit times the subject's
// length. A search therefore tries its start positions in windows, and between
// two windows gives up when the thread's current work was cancelled or the
// search has used its time budget (SearchBudget), which lies far above what a
// search of any ordinary page needs. A window doubles while windows stay quick,
// so an ordinary search needs only a few of them.
constexpr std::chrono::milliseconds kQuickWindow{50};
constexpr std::size_t kFirstWindow = 16;

// Compiled patterns kept for reuse (see sharedPattern).
constexpr std::size_t kSharedPatterns = 8;
// How often a search over candidate places looks at the clock.
constexpr std::size_t kClockEvery = 64;

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

// One JIT stack per thread, reused by every search on it.
pcre2_jit_stack* threadJitStack() {
    thread_local const std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack(
        pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    return stack.get();
}

// The system code-page road: pattern and replacement in, group texts, the
// pattern and the replaced text out.
std::u16string systemToUnits(std::string_view text) { return codePageToUtf16(text, kCodePageSystem); }

Text unitsToSystem(std::u16string_view units) { return utf16ToCodePage(units, kCodePageSystem); }

}  // namespace

struct RegexMatcher::Engine {
    std::u16string pattern;  // after the quote-marker replacement
    bool ignoreCase = true;
    bool multiline = true;
    bool global = true;
};

struct RegexMatcher::Matches {
    std::uint32_t groups = 0;
    // Start and end of the match and of each group, per match; kUnset for a
    // group that took no part.
    std::vector<std::uint32_t> offsets;

    std::size_t stride() const { return 2 * (groups + 1); }
    std::int32_t count() const { return static_cast<std::int32_t>(offsets.size() / stride()); }
    // The offsets of one match, or null when matchIndex (from 1) is out of range.
    const std::uint32_t* match(std::int32_t matchIndex) const {
        if (matchIndex < 1 || matchIndex > count()) return nullptr;
        return offsets.data() + static_cast<std::size_t>(matchIndex - 1) * stride();
    }
    // Appends the match in vector (pairs offset pairs), starting it at begin.
    bool add(const PCRE2_SIZE* vector, std::uint32_t pairs, std::size_t begin) {
        if (offsets.size() + stride() > kMaxStoredOffsets) return false;
        for (std::uint32_t i = 0; i <= groups; ++i) {
            const bool set = i < pairs && vector[2 * i] != PCRE2_UNSET;
            offsets.push_back(i == 0 ? static_cast<std::uint32_t>(begin)
                              : set  ? static_cast<std::uint32_t>(vector[2 * i])
                                     : kUnset);
            offsets.push_back(set ? static_cast<std::uint32_t>(vector[2 * i + 1]) : kUnset);
        }
        return true;
    }
};

namespace {

// A pattern in the engine's syntax compiled for PCRE2; code is null for a pattern
// the engine rejects.
struct CompiledPattern {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::uint32_t groups = 0;
};

CompiledPattern compilePattern(std::u16string_view pattern, bool ignoreCase, bool multiline, bool jit) {
    CompiledPattern compiled;
    const std::optional<std::u16string> translated = translatePattern(pattern, multiline);
    if (!translated) return compiled;
    std::uint32_t options = PCRE2_USE_OFFSET_LIMIT | PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                            PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C | PCRE2_NEVER_UCP;
    if (ignoreCase) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    compiled.code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()), translated->size(), options,
                                      &error, &errorOffset, nullptr));
    if (!compiled.code) return compiled;
    pcre2_pattern_info(compiled.code.get(), PCRE2_INFO_CAPTURECOUNT, &compiled.groups);
    if (jit) pcre2_jit_compile(compiled.code.get(), PCRE2_JIT_COMPLETE);  // the interpreter serves when JIT fails
    return compiled;
}

// The pattern compiled and JIT-compiled once for many searches: the part of the
// anchored patterns after their literal (the cell suffix) is the same for every row
// of a table and of the tables after it. Compiled code is only read by a search, so
// the threads share it.
std::shared_ptr<const CompiledPattern> sharedPattern(std::u16string_view pattern, bool ignoreCase, bool multiline) {
    struct Entry {
        std::u16string pattern;
        bool ignoreCase;
        bool multiline;
        std::shared_ptr<const CompiledPattern> compiled;
    };
    static std::mutex mutex;
    static std::deque<Entry> entries;
    {
        const std::lock_guard lock(mutex);
        for (const Entry& entry : entries) {
            if (entry.pattern == pattern && entry.ignoreCase == ignoreCase && entry.multiline == multiline) {
                return entry.compiled;
            }
        }
    }
    auto compiled =
        std::make_shared<const CompiledPattern>(compilePattern(pattern, ignoreCase, multiline, /*jit=*/true));
    const std::lock_guard lock(mutex);
    entries.push_front({std::u16string(pattern), ignoreCase, multiline, compiled});
    if (entries.size() > kSharedPatterns) entries.pop_back();
    return compiled;
}

// Match data, and a context with the search's limits, for one search.
struct SearchState {
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;

    SearchState(const pcre2_code* code, std::size_t subjectUnits)
        : data(pcre2_match_data_create_from_pattern(code, nullptr)), context(pcre2_match_context_create(nullptr)) {
        if (!context) return;
        const std::size_t limit = kMatchLimit + kMatchLimitPerUnit * subjectUnits;
        pcre2_set_match_limit(context.get(), static_cast<std::uint32_t>(std::min<std::size_t>(limit, UINT32_MAX)));
        pcre2_set_depth_limit(context.get(), kDepthLimit);
        pcre2_set_heap_limit(context.get(), kHeapLimitKib);
        if (pcre2_jit_stack* stack = threadJitStack()) pcre2_jit_stack_assign(context.get(), nullptr, stack);
    }
    bool ready() const { return data && context; }
};

bool isAsciiLetter(char16_t unit) { return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z'); }

// Whether units folding alike under coarseFold are exactly the units the engine
// matches to this one: every unit with a fold class of its own, and (ignoring
// case) the ASCII letters whose class is just their two cases.
bool foldIsExact(char16_t unit, bool ignoreCase) {
    if (unit < 0x80) {
        if (!isAsciiLetter(unit)) return true;
        const char16_t lower = coarseFold(unit);
        return ignoreCase && lower != u'k' && lower != u's' && lower != u'i';
    }
    return coarseFold(unit) == unit;
}

enum class Verdict { differs, equal, engineDecides };

// Whether literal matches at start, as far as that can be told without the engine.
Verdict compareLiteral(std::u16string_view literal, std::u16string_view units, std::size_t start, bool ignoreCase) {
    Verdict verdict = Verdict::equal;
    for (std::size_t k = 0; k < literal.size(); ++k) {
        const char16_t want = literal[k];
        const char16_t have = units[start + k];
        if (want == have) continue;
        if (!ignoreCase || coarseFold(want) != coarseFold(have)) return Verdict::differs;
        if (want >= 0x80 || have >= 0x80) verdict = Verdict::engineDecides;  // both ASCII: the same letter
    }
    return verdict;
}

// One search's start positions, tried window by window (see kQuickWindow).
class WindowedSearch {
  public:
    WindowedSearch(const pcre2_code* code, std::u16string_view units, pcre2_match_data* data,
                   pcre2_match_context* context, const SearchBudget& budget)
        : code_(code),
          units_(units),
          data_(data),
          context_(context),
          now_(budget.now),
          deadline_(now_() + budget.budget) {}

    // pcre2_match from start: the leftmost match at or after it, PCRE2_ERROR_NOMATCH,
    // or a negative error when a limit, the budget or a cancel stopped the search.
    int matchFrom(std::size_t start) {
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(units_.data());
        for (;;) {
            const auto began = now_();
            if ((cancel_ && cancel_->cancelled()) || began > deadline_) return PCRE2_ERROR_MATCHLIMIT;
            pcre2_set_offset_limit(context_, start + window_);
            const int result = pcre2_match(code_, subject, units_.size(), start, PCRE2_NO_UTF_CHECK, data_, context_);
            if (result != PCRE2_ERROR_NOMATCH || start + window_ >= units_.size()) return result;
            start += window_ + 1;
            if (start < units_.size() && (units_[start] & 0xFC00) == 0xDC00 && (units_[start - 1] & 0xFC00) == 0xD800) {
                ++start;  // never inside a surrogate pair
            }
            if (now_() - began < kQuickWindow) window_ = std::min(window_ * 2, units_.size());
        }
    }

  private:
    const pcre2_code* code_;
    std::u16string_view units_;
    pcre2_match_data* data_;
    pcre2_match_context* context_;
    const CancelToken* cancel_ = CancelToken::current();
    const std::function<SearchBudget::Clock::time_point()>& now_;
    SearchBudget::Clock::time_point deadline_;
    std::size_t window_ = kFirstWindow;
};

// Where a global search goes on after a match that ended at end (empty when it also
// began there): one unit further after an empty match, never inside a surrogate pair.
std::size_t resumeAfter(std::u16string_view units, std::size_t begin, std::size_t end) {
    std::size_t position = end == begin ? end + 1 : end;
    if (position < units.size() && position > 0 && (units[position] & 0xFC00) == 0xDC00 &&
        (units[position - 1] & 0xFC00) == 0xD800) {
        ++position;
    }
    return position;
}

}  // namespace

void RegexMatcher::destroy() {
    engine.reset();
    matches.reset();
    subject.reset();
}

RegexMatcher RegexMatcher::copy() const { return *this; }

void RegexMatcher::setSearchBudget(SearchBudget newBudget) {
    budget = std::make_shared<const SearchBudget>(std::move(newBudget));
}

namespace {

const SearchBudget& budgetOrDefault(const std::shared_ptr<const SearchBudget>& budget) {
    static const SearchBudget standard;
    return budget ? *budget : standard;
}

}  // namespace

bool RegexMatcher::compile(std::string_view expression, std::string_view source, bool caseSensitive, bool multiline,
                           bool global, bool quoteMarker) {
    return compile(expression, std::make_shared<const RegexSubject>(source), caseSensitive, multiline, global,
                   quoteMarker);
}

bool RegexMatcher::compile(std::string_view expression, std::shared_ptr<const RegexSubject> source, bool caseSensitive,
                           bool multiline, bool global, bool quoteMarker) {
    engine.reset();
    matches.reset();
    auto fresh = std::make_shared<Engine>();
    fresh->ignoreCase = !caseSensitive;
    fresh->multiline = multiline;
    fresh->global = global;
    fresh->pattern =
        systemToUnits(quoteMarker ? replaceText(expression, kQuoteMarker, "\"", 1, -1, true) : Text(expression));
    engine = fresh;
    subject = source ? std::move(source) : std::make_shared<const RegexSubject>(std::string_view{});

    const std::size_t literalLength = literalBeforeBoundary(fresh->pattern, subject->boundary());
    std::optional<std::vector<std::uint32_t>> starts;
    if (literalLength != std::u16string_view::npos) {
        starts = subject->candidates(std::u16string_view(fresh->pattern).substr(0, literalLength));
    }
    std::shared_ptr<const Matches> found =
        starts ? searchCandidates(*fresh, literalLength, *starts) : searchEverywhere(*fresh);
    if (!found) return false;
    matches = std::move(found);
    return true;
}

// Every match of the pattern starts at one of the candidate starts, |literal|
// units before a boundary. A candidate where the literal is there as the engine
// would match it needs only the rest of the pattern, compiled once for all
// searches, matched right after the literal; the groups are the same, as the
// literal has none. Where only the engine can tell (letters whose case has
// look-alikes), the whole pattern is tried at the candidate.
std::shared_ptr<const RegexMatcher::Matches> RegexMatcher::searchCandidates(
    const Engine& fresh, std::size_t literalLength, const std::vector<std::uint32_t>& starts) const {
    const std::u16string_view pattern(fresh.pattern);
    const std::u16string_view literal = pattern.substr(0, literalLength);
    const std::shared_ptr<const CompiledPattern> rest =
        sharedPattern(pattern.substr(literalLength), fresh.ignoreCase, fresh.multiline);
    if (!rest->code) return nullptr;  // the literal cannot make a pattern valid or invalid
    const std::u16string_view units = subject->units();
    if (units.size() >= kUnset) return nullptr;
    SearchState state(rest->code.get(), units.size());
    if (!state.ready()) return nullptr;
    const bool literalDecides =
        std::all_of(literal.begin(), literal.end(), [&](char16_t unit) { return foldIsExact(unit, fresh.ignoreCase); });
    // Compiled when first needed, for a few candidates only: not worth JIT-compiling.
    CompiledPattern whole;
    const CancelToken* cancel = CancelToken::current();
    const SearchBudget& limits = budgetOrDefault(budget);
    const auto deadline = limits.now() + limits.budget;
    const auto* subjectUnits = reinterpret_cast<PCRE2_SPTR>(units.data());

    auto found = std::make_shared<Matches>();
    found->groups = rest->groups;
    std::size_t position = 0;
    std::size_t tried = 0;
    for (const std::uint32_t start : starts) {
        if (start < position) continue;
        if (cancel && cancel->cancelled()) return nullptr;
        if (++tried % kClockEvery == 0 && limits.now() > deadline) return nullptr;
        const Verdict verdict =
            literalDecides ? Verdict::equal : compareLiteral(literal, units, start, fresh.ignoreCase);
        if (verdict == Verdict::differs) continue;
        int result = 0;
        if (verdict == Verdict::equal) {
            result = pcre2_match(rest->code.get(), subjectUnits, units.size(), start + literalLength,
                                 PCRE2_ANCHORED | PCRE2_NO_UTF_CHECK, state.data.get(), state.context.get());
        } else {
            if (!whole.code) whole = compilePattern(pattern, fresh.ignoreCase, fresh.multiline, /*jit=*/false);
            if (!whole.code) return nullptr;
            result = pcre2_match(whole.code.get(), subjectUnits, units.size(), start,
                                 PCRE2_ANCHORED | PCRE2_NO_UTF_CHECK, state.data.get(), state.context.get());
        }
        if (result == PCRE2_ERROR_NOMATCH) continue;
        if (result < 0) return nullptr;  // a limit or another engine failure
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(state.data.get());
        if (!found->add(vector, pcre2_get_ovector_count(state.data.get()), start)) return nullptr;
        if (!fresh.global) break;
        position = resumeAfter(units, start, vector[1]);
    }
    return found;
}

std::shared_ptr<const RegexMatcher::Matches> RegexMatcher::searchEverywhere(const Engine& fresh) const {
    const std::u16string_view units = subject->units();
    // A scan of the whole subject is worth JIT-compiling for, and JIT code runs a
    // backtracking pattern to its limit many times faster than the interpreter.
    const CompiledPattern compiled = compilePattern(fresh.pattern, fresh.ignoreCase, fresh.multiline, /*jit=*/true);
    if (!compiled.code || units.size() >= kUnset) return nullptr;
    SearchState state(compiled.code.get(), units.size());
    if (!state.ready()) return nullptr;

    WindowedSearch search(compiled.code.get(), units, state.data.get(), state.context.get(), budgetOrDefault(budget));
    auto found = std::make_shared<Matches>();
    found->groups = compiled.groups;
    std::size_t position = 0;
    while (position <= units.size()) {
        const int result = search.matchFrom(position);
        if (result == PCRE2_ERROR_NOMATCH) break;
        if (result < 0) return nullptr;  // a limit or another engine failure
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(state.data.get());
        if (!found->add(vector, pcre2_get_ovector_count(state.data.get()), vector[0])) return nullptr;
        if (!fresh.global) break;
        position = resumeAfter(units, vector[0], vector[1]);
    }
    found->offsets.shrink_to_fit();  // a table's rows are kept while the parse reads them
    return found;
}

Text RegexMatcher::pattern() const { return engine ? unitsToSystem(engine->pattern) : Text(); }

Text RegexMatcher::replace(std::string_view replacement) const {
    if (!engine || !matches || !subject) return {};
    const std::u16string_view units = subject->units();
    const std::u16string with = systemToUnits(replacement);
    const Matches& found = *matches;
    auto groupText = [&](const std::uint32_t* match, std::uint32_t group) -> std::u16string_view {
        const std::uint32_t begin = match[2 * group];
        return begin == kUnset ? std::u16string_view{} : units.substr(begin, match[2 * group + 1] - begin);
    };
    std::u16string out;
    std::size_t copied = 0;
    for (std::int32_t m = 1; m <= found.count(); ++m) {
        const std::uint32_t* match = found.match(m);
        out += units.substr(copied, match[0] - copied);
        for (std::size_t i = 0; i < with.size(); ++i) {
            const char16_t next = i + 1 < with.size() ? with[i + 1] : u'\0';
            if (with[i] != u'$' || i + 1 >= with.size()) {
                out += with[i];
            } else if (next == u'$') {
                out += u'$';
                ++i;
            } else if (next == u'&') {
                out += units.substr(match[0], match[1] - match[0]);
                ++i;
            } else if (next == u'`') {
                out += units.substr(0, match[0]);
                ++i;
            } else if (next == u'\'') {
                out += units.substr(match[1]);
                ++i;
            } else if (next >= u'0' && next <= u'9') {
                // $nn when nn names a group, else $n when n does, else literal.
                const std::uint32_t one = next - u'0';
                const bool hasSecond = i + 2 < with.size() && with[i + 2] >= u'0' && with[i + 2] <= u'9';
                const std::uint32_t two = hasSecond ? one * 10 + (with[i + 2] - u'0') : 0;
                if (hasSecond && two >= 1 && two <= found.groups) {
                    out += groupText(match, two);
                    i += 2;
                } else if (one >= 1 && one <= found.groups) {
                    out += groupText(match, one);
                    i += 1;
                } else {
                    out += u'$';
                }
            } else {
                out += u'$';
            }
        }
        copied = match[1];
    }
    out += units.substr(copied);
    return unitsToSystem(out);
}

std::int32_t RegexMatcher::matchCount() const { return matches ? matches->count() : 0; }

Text RegexMatcher::matchText(std::int32_t matchIndex) const {
    const std::uint32_t* match = matches ? matches->match(matchIndex) : nullptr;
    if (!match) return {};
    return utf16ToGbk(std::u16string_view(subject->units()).substr(match[0], match[1] - match[0]));
}

Text RegexMatcher::subMatchText(std::int32_t matchIndex, std::int32_t groupIndex) const {
    const std::uint32_t* match = matches ? matches->match(matchIndex) : nullptr;
    if (!match || groupIndex < 1 || static_cast<std::uint32_t>(groupIndex) > matches->groups) return {};
    const std::uint32_t begin = match[2 * groupIndex];
    if (begin == kUnset) return {};
    return unitsToSystem(std::u16string_view(subject->units()).substr(begin, match[2 * groupIndex + 1] - begin));
}

std::int32_t RegexMatcher::subMatchCount() const {
    return matches && matches->count() > 0 ? static_cast<std::int32_t>(matches->groups) : 0;
}

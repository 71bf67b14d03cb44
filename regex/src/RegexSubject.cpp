#include "regex/RegexSubject.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <utility>

#include "PatternSyntax.h"
#include "text/CodePage.h"

namespace {

// A range of at most this many boundaries is filtered directly instead of being
// split further.
constexpr std::size_t kDirectRange = 16;
// Units of the text before a boundary that one level of the index tells apart:
// eight, so that the first level alone, read from one array, mostly tells a
// table's cells apart.
constexpr std::size_t kLevelUnits = 8;

// The index of the boundary unit the scan looks for, one that no other unit folds
// like: a control character if the boundary has one (rare in text), else the first
// such unit; npos when every unit has look-alikes.
std::size_t probeIndex(std::u16string_view boundary) {
    std::size_t alone = std::u16string_view::npos;
    for (std::size_t k = 0; k < boundary.size(); ++k) {
        const char16_t unit = boundary[k];
        if (unit < 0x20 && unit != u'\n') return k;
        const bool foldsAlone = unit < 0x80 ? coarseFold(unit) == unit && coarseFold(unit ^ 0x20) != unit
                                            : coarseFold(unit) == unit && unit != 0xFFFF;
        if (alone == std::u16string_view::npos && foldsAlone) alone = k;
    }
    return alone;
}

// The first index from on where units holds unit, or units.size(); four units a
// step while none of them is it.
std::size_t nextUnit(std::u16string_view units, char16_t unit, std::size_t from) {
    constexpr std::uint64_t kOnes = 0x0001000100010001ull;
    constexpr std::uint64_t kHighs = 0x8000800080008000ull;
    const std::uint64_t spread = kOnes * unit;
    std::size_t at = from;
    for (std::uint64_t word = 0; at + 4 <= units.size(); at += 4) {
        std::memcpy(&word, units.data() + at, 8);
        const std::uint64_t differ = word ^ spread;  // a zero lane where the unit is
        if (((differ - kOnes) & ~differ & kHighs) != 0) break;
    }
    while (at < units.size() && units[at] != unit) ++at;
    return at;
}

// A level's key: its units folded, the one nearest the boundary first.
using LevelKey = std::pair<std::uint64_t, std::uint64_t>;

// Sets field i (0 to 7, the first four in key.first) of a key.
std::size_t slotOf(const LevelKey& key, std::size_t slots) {
    const std::uint64_t mixed = (key.first * 0x9E3779B97F4A7C15ull ^ key.second) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(mixed >> 32) & (slots - 1);
}

void setField(LevelKey& key, std::size_t i, std::uint64_t value) {
    std::uint64_t& half = i < 4 ? key.first : key.second;
    const std::size_t shift = 16 * (3 - i % 4);
    half = (half & ~(std::uint64_t{0xFFFF} << shift)) | value << shift;
}

bool isHighSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool isLowSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

}  // namespace

// The boundaries, ordered lazily like a trie over the text before each of them
// read backwards: a query walks the literal from its end to its start, eight units
// a level, and at level l narrows a range of boundaries to those whose units 8l to
// 8l + 7 before the boundary fold like the literal's. Each range is sorted by its
// level's key the first time a query needs it, so a table's rows cost about one
// sort of the boundaries in all, and a literal's candidates are found in about
// literal length / 8 x log(boundaries) steps, however many lengths the queries use.
struct RegexSubject::Index {
    std::mutex mutex;
    bool scanned = false;
    bool gaveUp = false;
    std::vector<std::uint32_t> order;  // boundary positions
    // The ranges that start at order index lo are sorted for every level below
    // sortedLevels[lo]. A range is only ever sorted after the range it lies in, so
    // one number per start says which of the nested ranges starting there are sorted.
    std::vector<std::uint32_t> sortedLevels;
    // The level-0 key of each boundary in order, once the whole order is sorted by
    // it: the first narrowing of every query reads only this array.
    std::vector<LevelKey> firstKeys;
    // An open-addressing table of the distinct first keys: 1 + the index of the
    // first of their run in firstKeys, 0 for an empty slot. A literal of at least a
    // level's length finds its run here in a probe or two instead of a binary search.
    std::vector<std::uint32_t> firstRuns;
    std::size_t work = 0;  // spent on sorting
};

RegexSubject::RegexSubject(std::string_view gbk, std::u16string_view boundary)
    : units_(gbkToUtf16(gbk)), boundary_(boundary) {
    // Offsets are kept as 32-bit values.
    if (!boundary_.empty() && units_.size() < UINT32_MAX) index_ = std::make_unique<Index>();
}

RegexSubject::~RegexSubject() = default;

std::optional<std::vector<std::uint32_t>> RegexSubject::candidates(std::u16string_view literal) const {
    if (!index_) return std::nullopt;
    Index& index = *index_;
    const std::lock_guard lock(index.mutex);
    const std::size_t size = units_.size();
    if (!index.scanned) {
        std::u16string foldedBoundary;
        for (const char16_t unit : boundary_) foldedBoundary += coarseFold(unit);
        // The places to compare at are found by one boundary unit that no other unit
        // folds like: a control character if there is one (rare in text), else a
        // non-letter.
        const std::size_t probe = probeIndex(boundary_);
        const bool probed = probe != std::u16string_view::npos;
        for (std::size_t hit = probed ? probe : 0; hit < size; ++hit) {
            if (probed && (hit = nextUnit(units_, boundary_[probe], hit)) >= size) break;
            const std::size_t at = probed ? hit - probe : hit;
            if (at + boundary_.size() > size) break;
            if (at > 0 && isLowSurrogate(units_[at]) && isHighSurrogate(units_[at - 1])) continue;
            std::size_t k = 0;
            while (k < boundary_.size() && coarseFold(units_[at + k]) == foldedBoundary[k]) ++k;
            if (k == boundary_.size()) index.order.push_back(static_cast<std::uint32_t>(at));
        }
        index.sortedLevels.assign(index.order.size(), 0);
        index.scanned = true;
    }
    if (index.gaveUp) return std::nullopt;

    // The folded unit depth + 1 places before a boundary (never 0: the subject has
    // no zero unit), or 0 where the subject starts earlier.
    const auto unitBefore = [this](std::uint32_t boundary, std::size_t depth) -> std::uint64_t {
        return boundary > depth ? coarseFold(units_[boundary - 1 - depth]) : 0;
    };
    const auto levelKey = [&](std::uint32_t boundary, std::size_t level) {
        LevelKey key{0, 0};
        for (std::size_t i = 0; i < kLevelUnits; ++i) setField(key, i, unitBefore(boundary, level * kLevelUnits + i));
        return key;
    };
    // Sorting is bounded: past a few dozen passes over the subject the index gives
    // up and every later search runs plainly (same matches, just slower).
    const std::size_t budget = 64 * (size + 1024);

    std::size_t lo = 0;
    std::size_t hi = index.order.size();
    std::size_t depth = 0;
    std::vector<std::pair<LevelKey, std::uint32_t>> keyed;
    for (std::size_t level = 0; depth < literal.size() && hi - lo > kDirectRange; ++level) {
        const auto first = index.order.begin() + static_cast<std::ptrdiff_t>(lo);
        const auto last = index.order.begin() + static_cast<std::ptrdiff_t>(hi);
        if (index.sortedLevels[lo] <= level) {
            const std::size_t cost = (hi - lo) * (std::bit_width(hi - lo) + kLevelUnits);
            if (index.work + cost > budget) {
                index.gaveUp = true;
                return std::nullopt;
            }
            index.work += cost;
            keyed.clear();
            for (auto at = first; at != last; ++at) keyed.emplace_back(levelKey(*at, level), *at);
            std::sort(keyed.begin(), keyed.end());
            std::transform(keyed.begin(), keyed.end(), first, [](const auto& entry) { return entry.second; });
            if (level == 0) {
                index.firstKeys.resize(keyed.size());
                std::transform(keyed.begin(), keyed.end(), index.firstKeys.begin(),
                               [](const auto& entry) { return entry.first; });
                index.firstRuns.assign(std::bit_ceil(2 * keyed.size() + 2), 0);
                for (std::size_t k = 0; k < keyed.size(); ++k) {
                    if (k > 0 && index.firstKeys[k] == index.firstKeys[k - 1]) continue;
                    std::size_t slot = slotOf(index.firstKeys[k], index.firstRuns.size());
                    while (index.firstRuns[slot] != 0) slot = (slot + 1) & (index.firstRuns.size() - 1);
                    index.firstRuns[slot] = static_cast<std::uint32_t>(k + 1);
                }
            }
            index.sortedLevels[lo] = static_cast<std::uint32_t>(level + 1);
        }
        // The literal's units of this level; a level it ends within matches every
        // key that starts with them.
        const std::size_t given = std::min(kLevelUnits, literal.size() - depth);
        LevelKey least{0, 0};
        for (std::size_t i = 0; i < given; ++i) setField(least, i, coarseFold(literal[literal.size() - 1 - depth - i]));
        LevelKey most = least;
        for (std::size_t i = given; i < kLevelUnits; ++i) setField(most, i, 0xFFFF);
        if (level == 0 && given == kLevelUnits) {
            const std::vector<std::uint32_t>& runs = index.firstRuns;
            std::size_t slot = slotOf(least, runs.size());
            while (runs[slot] != 0 && index.firstKeys[runs[slot] - 1] != least) slot = (slot + 1) & (runs.size() - 1);
            lo = hi = 0;
            if (runs[slot] != 0) {
                lo = hi = runs[slot] - 1;
                while (hi < index.firstKeys.size() && index.firstKeys[hi] == least) ++hi;
            }
        } else if (level == 0) {
            lo = static_cast<std::size_t>(std::lower_bound(index.firstKeys.begin(), index.firstKeys.end(), least) -
                                          index.firstKeys.begin());
            hi = static_cast<std::size_t>(std::upper_bound(index.firstKeys.begin(), index.firstKeys.end(), most) -
                                          index.firstKeys.begin());
        } else {
            const auto begin = std::lower_bound(
                first, last, least, [&](std::uint32_t b, const LevelKey& key) { return levelKey(b, level) < key; });
            const auto end = std::upper_bound(
                begin, last, most, [&](const LevelKey& key, std::uint32_t b) { return key < levelKey(b, level); });
            lo = static_cast<std::size_t>(begin - index.order.begin());
            hi = static_cast<std::size_t>(end - index.order.begin());
        }
        depth += given;
    }

    std::vector<std::uint32_t> starts;
    for (std::size_t k = lo; k < hi; ++k) {
        const std::uint32_t boundary = index.order[k];
        if (boundary < literal.size()) continue;
        bool equal = true;
        for (std::size_t d = depth; d < literal.size() && equal; ++d) {
            equal = unitBefore(boundary, d) == coarseFold(literal[literal.size() - 1 - d]);
        }
        const std::size_t start = boundary - literal.size();
        if (!equal || (start > 0 && isLowSurrogate(units_[start]) && isHighSurrogate(units_[start - 1]))) continue;
        starts.push_back(static_cast<std::uint32_t>(start));
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

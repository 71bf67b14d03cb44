#include "regex/GbkCellSearch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include "PatternSyntax.h"
#include "cancel/CancelToken.h"
#include "text/CodePage.h"

namespace {

// How often a long loop looks at a cancel of the thread's current run.
constexpr std::size_t kCancelEvery = 4096;

bool isAsciiLetter(unsigned char byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }
unsigned char foldAscii(unsigned char byte) { return isAsciiLetter(byte) ? byte | 0x20 : byte; }

// Whether GBK's ASCII bytes are the ASCII characters, which every other fact here
// relies on.
bool asciiIsIdentity() {
    static const bool identity = [] {
        std::string ascii;
        for (int byte = 1; byte < 0x80; ++byte) ascii += static_cast<char>(byte);
        const std::u16string units = gbkToUtf16(ascii);
        return units.size() == ascii.size() && std::equal(units.begin(), units.end(), ascii.begin());
    }();
    return identity;
}

// What a two-byte character is to the direct search.
enum class PairKind : std::uint8_t { unknown, unusable, cased, caseless };

// unusable: GBK does not map the pair to one unit and back, or maps it to a unit the
// engine may equate with an ASCII letter (the decoder then depends on context, or a
// byte compare would differ from the engine's). cased: usable in the text, but a
// literal holding it needs the engine's case folding. caseless: a unit that only
// matches itself.
PairKind pairKind(unsigned char lead, unsigned char trail) {
    if (lead < 0x81 || lead == 0xFF || trail < 0x40 || trail == 0x7F || trail == 0xFF) return PairKind::unusable;
    // Worked out on first use, a few per table, rather than for all pairs at start.
    static std::array<std::atomic<PairKind>, 1u << 16> known{};
    std::atomic<PairKind>& entry = known[static_cast<std::size_t>(lead) << 8 | trail];
    PairKind kind = entry.load(std::memory_order_relaxed);
    if (kind != PairKind::unknown) return kind;
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    const std::u16string units = gbkToUtf16(std::string_view(pair, 2));
    kind = PairKind::unusable;
    if (units.size() == 1 && utf16ToGbk(units) == std::string_view(pair, 2) && coarseFold(units[0]) >= 0x80) {
        kind = coarseFold(units[0]) == units[0] ? PairKind::caseless : PairKind::cased;
    }
    entry.store(kind, std::memory_order_relaxed);
    return kind;
}

// ASCII the engine reads as itself in a pattern: not pattern syntax, not the quote
// marker's "#", no control character.
bool isLiteralAscii(unsigned char byte) {
    if (byte < 0x20 || byte >= 0x7F || byte == '#') return false;
    return !std::strchr("\\^$.|?*+()[]{}", byte);
}

// Whether the literal is plain: read literally by the engine, and compared
// byte for byte (ASCII letters without case) exactly as the engine compares it.
bool literalIsPlain(std::string_view literal) {
    for (std::size_t k = 0; k < literal.size(); ++k) {
        const auto byte = static_cast<unsigned char>(literal[k]);
        if (byte < 0x80) {
            if (!isLiteralAscii(byte)) return false;
            continue;
        }
        if (k + 1 >= literal.size()) return false;
        if (pairKind(byte, static_cast<unsigned char>(literal[k + 1])) != PairKind::caseless) return false;
        ++k;
    }
    return true;
}

// The eight bytes before end, the nearest first, ASCII letters folded; zero where
// the text starts earlier (a text holds no zero byte).
std::uint64_t keyBefore(std::string_view text, std::size_t end) {
    std::uint64_t key = 0;
    for (std::size_t d = 0; d < 8; ++d) {
        key <<= 8;
        if (end > d) key |= foldAscii(static_cast<unsigned char>(text[end - 1 - d]));
    }
    return key;
}

bool equalsIgnoringAsciiCase(std::string_view text, std::size_t at, std::string_view literal) {
    for (std::size_t k = 0; k < literal.size(); ++k) {
        if (foldAscii(static_cast<unsigned char>(text[at + k])) != foldAscii(static_cast<unsigned char>(literal[k]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The boundaries ordered by the eight folded bytes before each (nearest first),
// then by position: a literal's candidates are one run of keys (a range of runs
// for a literal shorter than eight bytes).
struct GbkCellSearch::Index {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
};

GbkCellSearch::GbkCellSearch(std::string_view text, std::string_view boundary, std::string_view end)
    : text_(text), boundary_(boundary), end_(end) {
    if (text.size() >= UINT32_MAX || boundary.empty() || end.empty() || !asciiIsIdentity()) return;
    trailBits_.assign(text.size() / 64 + 1, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        if (bytes[pos] < 0x80) {
            // ASCII runs eight bytes a step.
            std::uint64_t word = 0;
            while (pos + 8 <= size && (std::memcpy(&word, bytes + pos, 8), (word & 0x8080808080808080ull) == 0)) {
                pos += 8;
            }
            while (pos < size && bytes[pos] < 0x80) ++pos;
            continue;
        }
        if (pos + 1 >= size || pairKind(bytes[pos], bytes[pos + 1]) == PairKind::unusable) {
            trailBits_.clear();
            return;
        }
        trailBits_[(pos + 1) / 64] |= std::uint64_t{1} << ((pos + 1) % 64);
        pos += 2;
    }
    plain_ = true;
}

GbkCellSearch::~GbkCellSearch() = default;

bool GbkCellSearch::charStartsAt(std::size_t at) const {
    return at >= text_.size() || ((trailBits_[at / 64] >> (at % 64)) & 1) == 0;
}

// The first place from on where boundary occurs (ignoring ASCII case), or npos.
// Its first byte is never a character's second one, so every place found is a
// character's start.
std::size_t GbkCellSearch::nextBoundary(std::size_t from) const {
    while (from + boundary_.size() <= text_.size()) {
        const void* found = std::memchr(text_.data() + from, boundary_[0], text_.size() - from);
        if (!found) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
        if (at + boundary_.size() > text_.size()) break;
        if (equalsIgnoringAsciiCase(text_, at, boundary_)) return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

std::vector<std::uint32_t> GbkCellSearch::literalStarts(std::string_view literal) const {
    if (!index_) {
        auto built = std::make_unique<Index>();
        for (std::size_t at = nextBoundary(0); at != std::string_view::npos; at = nextBoundary(at + 1)) {
            built->keyed.emplace_back(keyBefore(text_, at), static_cast<std::uint32_t>(at));
        }
        std::sort(built->keyed.begin(), built->keyed.end());
        index_ = std::move(built);
    }
    const std::size_t given = std::min<std::size_t>(8, literal.size());
    std::uint64_t least = 0;
    for (std::size_t d = 0; d < 8; ++d) {
        least <<= 8;
        if (d < given) least |= foldAscii(static_cast<unsigned char>(literal[literal.size() - 1 - d]));
    }
    const std::uint64_t most = given == 8 ? least : least | (~std::uint64_t{0} >> (8 * given));
    const auto& keyed = index_->keyed;
    const auto first = std::lower_bound(keyed.begin(), keyed.end(), std::pair<std::uint64_t, std::uint32_t>{least, 0});
    const auto last = std::upper_bound(first, keyed.end(), std::pair<std::uint64_t, std::uint32_t>{most, UINT32_MAX});
    std::vector<std::uint32_t> starts;
    for (auto entry = first; entry != last; ++entry) {
        const std::uint32_t at = entry->second;
        if (at < literal.size()) continue;
        const std::size_t start = at - literal.size();
        // Equal bytes from a character's start are the same characters; only the
        // ASCII letters of the literal (single characters there) may differ in case.
        if (!charStartsAt(start) || !equalsIgnoringAsciiCase(text_, start, literal)) continue;
        std::size_t k = 0;
        bool same = true;
        while (k < literal.size() && same) {
            const auto byte = static_cast<unsigned char>(literal[k]);
            same = byte < 0x80 || (text_[start + k] == literal[k] && text_[start + k + 1] == literal[k + 1]);
            k += byte < 0x80 ? 1 : 2;
        }
        if (same) starts.push_back(static_cast<std::uint32_t>(start));
    }
    // A run of one key is in order of position already.
    if (given < 8) std::sort(starts.begin(), starts.end());
    return starts;
}

std::optional<std::vector<std::string_view>> GbkCellSearch::groups(std::string_view literal) const {
    if (!plain_ || !literalIsPlain(literal)) return std::nullopt;
    const CancelToken* cancel = CancelToken::current();
    const auto cancelled = [cancel] { return cancel && cancel->cancelled(); };
    std::vector<std::string_view> found;
    std::size_t position = 0;
    std::size_t steps = 0;
    // The group of the match starting at start, and where the search goes on; false
    // when there is no end mark after the boundary (nor after any later one).
    const auto matchAt = [&](std::size_t start) {
        const std::size_t group = start + literal.size() + boundary_.size();
        for (std::size_t from = group; from + end_.size() <= text_.size();) {
            const void* hit = std::memchr(text_.data() + from, end_[0], text_.size() - from);
            if (!hit) break;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
            if (at + end_.size() > text_.size()) break;
            if (equalsIgnoringAsciiCase(text_, at, end_)) {
                found.push_back(text_.substr(group, at - group));
                position = at + end_.size();
                return true;
            }
            from = at + 1;
        }
        return false;
    };
    if (literal.empty()) {
        for (std::size_t at = nextBoundary(0); at != std::string_view::npos; at = nextBoundary(position)) {
            if (++steps % kCancelEvery == 0 && cancelled()) return std::nullopt;
            if (!matchAt(at)) break;
        }
    } else {
        for (const std::uint32_t start : literalStarts(literal)) {
            if (++steps % kCancelEvery == 0 && cancelled()) return std::nullopt;
            if (start < position) continue;
            if (!matchAt(start)) break;
        }
    }
    return found;
}

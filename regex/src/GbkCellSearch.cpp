#include "regex/GbkCellSearch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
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

// The folded bytes before end, up to eight of them (fewer where the text starts
// earlier), as one number; a text holds no zero byte, so shorter keys stay apart.
std::uint64_t keyBefore(std::string_view text, std::size_t end, std::size_t length) {
    std::uint64_t key = 0;
    for (std::size_t d = 0; d < length && d < end; ++d) {
        key = key << 8 | foldAscii(static_cast<unsigned char>(text[end - 1 - d]));
    }
    return key;
}

std::size_t slotOf(std::uint64_t key, std::size_t slots) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}

// The index of the byte to look for when scanning for text: a control
// character if it has one (rare elsewhere in a table), else its first byte.
std::size_t probeIndex(std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (static_cast<unsigned char>(text[k]) < 0x20) return k;
    }
    return 0;
}

bool equalsIgnoringAsciiCase(std::string_view text, std::size_t at, std::string_view literal) {
    for (std::size_t k = 0; k < literal.size(); ++k) {
        if (foldAscii(static_cast<unsigned char>(text[at + k])) != foldAscii(static_cast<unsigned char>(literal[k]))) {
            return false;
        }
    }
    return true;
}

// Whether the literal is at text's character start at: the same bytes, but for
// the case of its ASCII letters (a second byte of a character compared exactly).
bool equalsAsLiteral(std::string_view text, std::size_t at, std::string_view literal) {
    if (std::memcmp(text.data() + at, literal.data(), literal.size()) == 0) return true;
    if (!equalsIgnoringAsciiCase(text, at, literal)) return false;
    for (std::size_t k = 0; k < literal.size(); ++k) {
        if (static_cast<unsigned char>(literal[k]) < 0x80) continue;
        if (text[at + k + 1] != literal[k + 1]) return false;
        ++k;
    }
    return true;
}

}  // namespace

// Where the boundary occurs, and for each key length (1 to 8) used by a literal so
// far, a hash table of the boundaries by the key of that many folded bytes before
// them: a literal's candidates are the boundaries of one chain whose bytes before
// them equal the literal's last ones, in order of position.
struct GbkCellSearch::Index {
    // A boundary in the chain of its slot, with the key it is filed under, so that
    // a walk reads one entry per boundary it passes.
    struct Link {
        std::uint64_t key = 0;
        std::uint32_t at = 0;    // the boundary's position
        std::uint32_t next = 0;  // 1 + the index of the next link of the slot, 0 at the end
    };
    struct Chains {
        std::vector<std::uint32_t> heads;  // 1 + the index of each slot's first link, 0 for none
        std::vector<Link> links;           // one per boundary, in order of position
    };
    std::vector<std::uint32_t> boundaries;
    std::array<Chains, 8> byLength;
};

GbkCellSearch::GbkCellSearch(std::string_view text, std::string_view boundary, std::string_view end)
    : text_(text), boundary_(boundary), end_(end), boundaryProbe_(probeIndex(boundary)) {
    if (text.size() >= UINT32_MAX || boundary.empty() || end.empty() || !asciiIsIdentity()) return;
    std::vector<std::uint64_t> trailBits(text.size() / 64 + 1, 0);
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
            return;
        }
        trailBits[(pos + 1) / 64] |= std::uint64_t{1} << ((pos + 1) % 64);
        pos += 2;
    }
    trailBits_ = std::make_shared<const std::vector<std::uint64_t>>(std::move(trailBits));
    plain_ = true;
}

GbkCellSearch::GbkCellSearch(const GbkCellSearch& sameText, std::string_view boundary, std::string_view end)
    : text_(sameText.text_),
      boundary_(boundary),
      end_(end),
      boundaryProbe_(probeIndex(boundary)),
      plain_(sameText.plain_ && !boundary.empty() && !end.empty()),
      trailBits_(sameText.trailBits_) {}

GbkCellSearch::~GbkCellSearch() = default;

bool GbkCellSearch::charStartsAt(std::size_t at) const {
    // A byte below 0x40 is a character of its own, so what follows it starts one.
    if (at == 0 || at >= text_.size() || static_cast<unsigned char>(text_[at - 1]) < 0x40) return true;
    return (((*trailBits_)[at / 64] >> (at % 64)) & 1) == 0;
}

// The first place from on where boundary occurs (ignoring ASCII case), or npos.
// Its first byte is never a character's second one, so every place found is a
// character's start.
std::size_t GbkCellSearch::nextBoundary(std::size_t from) const {
    const std::size_t probe = boundaryProbe_;
    for (std::size_t hit = from + probe; hit + boundary_.size() - probe <= text_.size();) {
        const void* found = std::memchr(text_.data() + hit, boundary_[probe], text_.size() - hit);
        if (!found) break;
        hit = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
        const std::size_t at = hit - probe;
        if (at + boundary_.size() > text_.size()) break;
        if (equalsIgnoringAsciiCase(text_, at, boundary_)) return at;
        ++hit;
    }
    return std::string_view::npos;
}

std::vector<std::uint32_t> GbkCellSearch::literalStarts(std::string_view literal) const {
    if (!index_) {
        index_ = std::make_unique<Index>();
        for (std::size_t at = nextBoundary(0); at != std::string_view::npos; at = nextBoundary(at + 1)) {
            index_->boundaries.push_back(static_cast<std::uint32_t>(at));
        }
    }
    const std::vector<std::uint32_t>& boundaries = index_->boundaries;
    const std::size_t length = std::min<std::size_t>(8, literal.size());
    Index::Chains& chains = index_->byLength[length - 1];
    if (chains.heads.empty()) {
        chains.heads.assign(std::bit_ceil(boundaries.size() + 1), 0);
        chains.links.resize(boundaries.size());
        // Built from the last boundary back, so that each chain runs forwards.
        for (std::size_t k = boundaries.size(); k-- > 0;) {
            Index::Link& link = chains.links[k];
            link.key = keyBefore(text_, boundaries[k], length);
            link.at = boundaries[k];
            std::uint32_t& head = chains.heads[slotOf(link.key, chains.heads.size())];
            link.next = head;
            head = static_cast<std::uint32_t>(k + 1);
        }
    }
    const std::uint64_t key = keyBefore(literal, literal.size(), length);
    std::vector<std::uint32_t> starts;
    for (std::uint32_t next = chains.heads[slotOf(key, chains.heads.size())]; next != 0;) {
        const Index::Link& link = chains.links[next - 1];
        next = link.next;
        if (link.key != key || link.at < literal.size()) continue;
        const std::size_t start = link.at - literal.size();
        // Equal bytes from a character's start are the same characters; only the
        // ASCII letters of the literal (single characters there) may differ in case.
        if (!charStartsAt(start) || !equalsAsLiteral(text_, start, literal)) continue;
        starts.push_back(static_cast<std::uint32_t>(start));
    }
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

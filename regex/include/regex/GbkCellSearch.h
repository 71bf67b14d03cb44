#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Searches a GBK text directly, without converting it to UTF-16, for the matches
// of one shape of pattern: a literal, then a boundary, then "([\s\S]*?)" up to an
// end mark, letter case ignored, every match. RegexMatcher gives exactly the same
// groups for the same pattern (compiled with case ignored and global on); the
// direct search needs no copy of the text and no engine, so it serves tables far
// larger than the matcher's subject could hold cheaply.
//
// The search only answers where it is sure to agree with the matcher: the text
// must be plain (every byte from 0x80 on starts a two-byte character that GBK
// maps to one unit and back, and no unit that the engine equates with an ASCII
// letter), and the literal plain text without pattern syntax (ASCII letters,
// digits, blanks and punctuation the engine reads literally, and two-byte
// characters without letter case). Elsewhere it answers nullopt and the caller
// uses the matcher.
//
// The text is read where it lies: it must outlive the search and not change.
// Threads: one thread at a time (the index of boundaries is built lazily).
class GbkCellSearch {
  public:
    // boundary and end: non-empty ASCII texts, read literally, whose first byte is
    // below 0x40 (so never the second byte of a character), e.g. "</td>...<td>".
    GbkCellSearch(std::string_view text, std::string_view boundary, std::string_view end);
    // The same text searched for another boundary and end, reusing what sameText
    // found out about the text (whether it is plain, where its characters start)
    // instead of reading it again; sameText may go first.
    GbkCellSearch(const GbkCellSearch& sameText, std::string_view boundary, std::string_view end);
    ~GbkCellSearch();
    GbkCellSearch(const GbkCellSearch&) = delete;
    GbkCellSearch& operator=(const GbkCellSearch&) = delete;

    // Whether the text is plain (see above); when it is not, every search answers nullopt.
    bool textIsPlain() const noexcept { return plain_; }

    // Group 1 of every match of literal + boundary + "([\s\S]*?)" + end, in order,
    // as views into the text; nullopt when the direct search cannot tell (the text
    // or the literal is not plain, or the calling thread's current run was
    // cancelled meanwhile). literal (GBK) may be empty.
    std::optional<std::vector<std::string_view>> groups(std::string_view literal) const;

  private:
    struct Index;

    bool charStartsAt(std::size_t at) const;
    std::size_t nextBoundary(std::size_t from) const;
    std::vector<std::uint32_t> literalStarts(std::string_view literal) const;

    std::string_view text_;
    std::string_view boundary_;
    std::string_view end_;
    // The byte of the boundary that a scan for it looks for.
    std::size_t boundaryProbe_;
    bool plain_ = false;
    // One bit per byte of the text: set where a byte is the second of a character.
    // Null unless the text is plain; shared by the searches of the same text.
    std::shared_ptr<const std::vector<std::uint64_t>> trailBits_;
    mutable std::unique_ptr<Index> index_;
};

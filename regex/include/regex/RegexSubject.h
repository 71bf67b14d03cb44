#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Text.h"

// A subject text converted once to UTF-16 (code page 936 road) so that several
// compiles can search it without converting it again.
//
// With a boundary text the subject also keeps an index of where the boundary
// occurs. A pattern that is a literal immediately followed by the boundary (and
// then anything without alternation) can only match where the literal ends right
// before a boundary; a search over an indexed subject tries only those places and
// so yields exactly the matches of a plain search, without scanning the whole
// subject each time.
//
// Threads: a subject never changes after construction but for its index, which
// is built lazily under a lock. So one subject (through a shared_ptr to const) may
// serve any number of matchers on any threads at once; its const members are safe
// to call concurrently.
class RegexSubject {
  public:
    explicit RegexSubject(std::string_view gbk, std::u16string_view boundary = {});
    ~RegexSubject();
    RegexSubject(const RegexSubject&) = delete;
    RegexSubject& operator=(const RegexSubject&) = delete;

    const std::u16string& units() const noexcept { return units_; }
    const std::u16string& boundary() const noexcept { return boundary_; }

    // The starts, ascending, of the windows of literal.size() units that end right
    // before a boundary and equal the literal under a case folding coarser than
    // the engine's (so a superset of the places where the literal matches, with or
    // without case). No start lies inside a surrogate pair. nullopt when the
    // subject has no boundary or the index gave up (too much work for this
    // subject); the caller then searches plainly.
    std::optional<std::vector<std::uint32_t>> candidates(std::u16string_view literal) const;

  private:
    struct Index;
    std::u16string units_;
    std::u16string boundary_;
    std::unique_ptr<Index> index_;
};

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "regex/RegexMatcher.h"
#include "regex/RegexSubject.h"
#include "text/CodePage.h"

namespace {

constexpr std::string_view kSuffix = "</td>\n\t                    <td>([\\s\\S]*?)</td>";

std::u16string boundary() {
    const std::string_view literal = kSuffix.substr(0, kSuffix.find('('));
    return {literal.begin(), literal.end()};
}

// Pieces cells are made of: ASCII in both cases, digits, Chinese, Greek in both
// cases, full-width letters, pattern syntax, markup and line breaks.
const std::vector<std::string> kPieces = {"a",        "B",        "k",        "S",        "1",
                                          "23",       "\xC9\xCC", "\xB1\xEA", "\xA6\xC1", "\xA6\xA1",
                                          "\xA3\xC1", "\xA3\xE1", ".",        "(",        ")",
                                          "+",        "|",        "[",        "*",        " ",
                                          "\n",       "<br>",     "<TD>",     "#",        "\xD2\xFD\xBA\xC5",
                                          "\""};

class Generator {
  public:
    explicit Generator(unsigned seed) : random_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    Text cell() {
        Text text;
        for (int n = below(6); n > 0; --n) text += kPieces[static_cast<std::size_t>(below(int(kPieces.size())))];
        return text;
    }

    // Rows in the service's layout, now and then with a broken separator.
    Text table(int rows, std::vector<Text>& cells) {
        Text html = "<table>";
        for (int r = 0; r < rows; ++r) {
            html += "<tr>\n                      \t<td>";
            for (int c = 0; c < 4; ++c) {
                const Text text = below(8) == 0 && !cells.empty()
                                      ? cells[static_cast<std::size_t>(below(int(cells.size())))]
                                      : cell();
                cells.push_back(text);
                html += text;
                if (c < 3)
                    html += below(10) == 0   ? "</TD>\n\t                    <Td>"
                            : below(15) == 0 ? "</td>\n\t   <td>"
                                             : "</td>\n\t                    <td>";
            }
            html += "</td>\n</tr>";
        }
        return html + (below(4) == 0 ? "<td>unclosed" : "</table>");
    }

    // Anchors as the parser makes them: whole cells, their tails, case variants,
    // empty, syntax, text found nowhere.
    Text anchor(const std::vector<Text>& cells) {
        const Text& cellText = cells[static_cast<std::size_t>(below(int(cells.size())))];
        switch (below(6)) {
            case 0:
                return cellText.size() > 1 ? cellText.substr(cellText.size() / 2) : cellText;
            case 1: {
                Text flipped = cellText;
                for (char& c : flipped) {
                    if (c >= 'a' && c <= 'z')
                        c = char(c - 32);
                    else if (c >= 'A' && c <= 'Z')
                        c = char(c + 32);
                }
                return flipped;
            }
            case 2:
                return below(3) == 0 ? Text() : cell();
            default:
                return cellText;
        }
    }

  private:
    std::mt19937 random_;
};

std::vector<Text> everything(const RegexMatcher& matcher) {
    std::vector<Text> texts;
    for (int i = 1; i <= matcher.matchCount(); ++i) {
        texts.push_back(matcher.matchText(i));
        for (int g = 1; g <= matcher.subMatchCount(); ++g) texts.push_back(matcher.subMatchText(i, g));
    }
    return texts;
}

// The indexed search must give exactly the plain search's result for every
// anchor, valid or not, found or not.
TEST(RegexSubject, IndexedSearchGivesThePlainMatches) {
    int indexedMatches = 0;
    for (unsigned seed = 1; seed <= 66; ++seed) {
        Generator generate(seed);
        std::vector<Text> cells;
        // Small tables, and a few large enough for the index to sort its boundaries.
        const Text table = generate.table(seed > 60 ? 300 : 1 + generate.below(12), cells);
        const auto indexed = std::make_shared<const RegexSubject>(table, boundary());
        for (int a = 0; a < 40; ++a) {
            const Text pattern = generate.anchor(cells) + Text(kSuffix);
            const bool caseSensitive = generate.below(5) == 0;
            SCOPED_TRACE("seed " + std::to_string(seed) + " pattern " + pattern);
            RegexMatcher plain;
            RegexMatcher fast;
            const bool plainOk = plain.compile(pattern, table, caseSensitive, false, true, true);
            ASSERT_EQ(fast.compile(pattern, indexed, caseSensitive, false, true, true), plainOk);
            ASSERT_EQ(fast.matchCount(), plain.matchCount());
            ASSERT_EQ(everything(fast), everything(plain));
            indexedMatches += fast.matchCount();
        }
    }
    EXPECT_GT(indexedMatches, 500);  // the cases do exercise matching
}

TEST(RegexSubject, CandidatesAreWindowsBeforeBoundaries) {
    using Starts = std::vector<std::uint32_t>;
    const RegexSubject subject("xAb|y ab|ab", u"|");
    EXPECT_EQ(subject.candidates(u"ab"), Starts({1, 6}));
    EXPECT_EQ(subject.candidates(u"AB"), Starts({1, 6}));
    EXPECT_EQ(subject.candidates(u"xab"), Starts({0}));
    EXPECT_EQ(subject.candidates(u"b"), Starts({2, 7}));
    EXPECT_EQ(subject.candidates(u"zab"), Starts());
    EXPECT_EQ(subject.candidates(u"xAb|y ab"), Starts({0}));  // across a boundary
    EXPECT_EQ(subject.candidates(u"wxab"), Starts());         // reaching back before the start
    EXPECT_EQ(subject.candidates(u""), Starts({3, 8}));
    EXPECT_EQ(RegexSubject("ab|", u"").candidates(u"ab"), std::nullopt);
}

// Numbers that are tails of one another (1, 11, 111, ...) give every length its
// own set of candidates; the index answers all of them, exactly, in order.
TEST(RegexSubject, AnswersLiteralsOfEveryLength) {
    Text text;
    for (int n = 1; n <= 300; ++n) text += "<" + Text(std::size_t(n), '1') + ";";
    const RegexSubject subject(text, u";");
    std::vector<std::uint32_t> ends;  // where each ';' is
    for (std::size_t at = text.find(';'); at != Text::npos; at = text.find(';', at + 1)) ends.push_back(at);
    for (std::size_t length : {1u, 2u, 17u, 150u, 299u, 300u, 301u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint32_t> expected;
        for (std::size_t n = length; n <= 300; ++n) expected.push_back(ends[n - 1] - std::uint32_t(length));
        EXPECT_EQ(subject.candidates(std::u16string(length, u'1')), expected);
    }
}

// Threads share a subject's index and the compiled cell suffix: searches on two
// threads at once find what one thread finds alone.
TEST(RegexSubject, ThreadsShareTheIndexAndTheCompiledSuffix) {
    Generator generate(7);
    std::vector<Text> cells;
    const Text table = generate.table(200, cells);
    std::vector<Text> patterns;
    for (int a = 0; a < 200; ++a) patterns.push_back(generate.anchor(cells) + Text(kSuffix));
    const auto search = [&](const std::shared_ptr<const RegexSubject>& subject) {
        std::vector<std::vector<Text>> found;
        for (const Text& pattern : patterns) {
            RegexMatcher matcher;
            matcher.compile(pattern, subject, false, false, true, true);
            found.push_back(everything(matcher));
        }
        return found;
    };
    const auto alone = search(std::make_shared<const RegexSubject>(table, boundary()));
    const auto shared = std::make_shared<const RegexSubject>(table, boundary());
    std::vector<std::vector<Text>> other;
    std::thread second([&] { other = search(shared); });
    const auto first = search(shared);
    second.join();
    EXPECT_EQ(first, alone);
    EXPECT_EQ(other, alone);
}

// Past its work budget the index stops answering; searches then run plainly and
// still find every match.
TEST(RegexSubject, GivesUpOnTooMuchWorkAndSearchesPlainly) {
    // Every boundary "xy" follows the same text as far back as the subject goes,
    // and the literal spells that text with the boundary in other case: telling the
    // boundaries apart costs a sort of all of them per unit of the literal.
    Text text;
    for (int i = 0; i < 20000; ++i) text += "axy";
    const auto subject = std::make_shared<const RegexSubject>(text, u"xy");
    Text literal;
    for (int i = 0; i < 30; ++i) literal += "aXY";
    literal += "a";
    EXPECT_EQ(subject->candidates(std::u16string(literal.begin(), literal.end())), std::nullopt);
    EXPECT_EQ(subject->candidates(u"a"), std::nullopt);
    RegexMatcher fast;
    RegexMatcher plain;
    ASSERT_TRUE(fast.compile(literal + "xy", subject));
    ASSERT_TRUE(plain.compile(literal + "xy", text));
    EXPECT_EQ(fast.matchCount(), 20000 / 31);  // 31 "axy" a match
    EXPECT_EQ(everything(fast), everything(plain));
}

}  // namespace

/*
 * Exercises the sample-data reader and its lookups. readSampleSet turns TAB-separated text into a
 * SampleSet: comments, blank lines, escapes, CRLF endings and @series lines are handled, and the
 * error text names the first faulty line. findHits, findByNumber and parseClassNumber then run
 * over the parsed entries. Each test parses its own text and checks that the error is empty before
 * trusting the entries. The last test runs the same checks over bundledSampleText() to pin down
 * the cases that text must keep covering.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "demo/SampleData.h"

namespace {

// Keeps only the names, in the order the refs give them, so lookup results compare as plain string
// vectors and any change of order fails the comparison.
std::vector<std::string> namesOf(const EntryRefs& refs) {
    std::vector<std::string> names;
    for (const TrademarkEntry& entry : refs) names.push_back(entry.name);
    return names;
}

TEST(SampleDataTest, ReadsEntriesEscapesCommentsAndCrLf) {
    // The comment line and the blank line yield no entry; only the two data lines count. Judging
    // by the checks, the columns are class, number, name, applicant, date and status.
    const SampleSet set = readSampleSet(
        "# comment\n"
        "\n"
        "3\t100\tA\\tB\tLine one\\nline two\t2020-01-02\tok\r\n"
        "45\t200\tBack\\\\slash\tx\t\t\n");
    ASSERT_EQ(set.error, "");
    ASSERT_EQ(set.entries.size(), 2u);
    EXPECT_EQ(set.entries[0].classNumber, 3);
    EXPECT_EQ(set.entries[0].number, "100");
    // The two-character escape backslash-t in the text becomes a real TAB, so a name can hold the
    // column separator.
    EXPECT_EQ(set.entries[0].name, "A\tB");
    EXPECT_EQ(set.entries[0].applicant, "Line one\nline two");
    // The CR of the CRLF ending is removed, so status is "ok" and not "ok" plus CR.
    EXPECT_EQ(set.entries[0].status, "ok");
    EXPECT_EQ(set.entries[1].classNumber, 45);
    // A doubled backslash unescapes to a single one.
    EXPECT_EQ(set.entries[1].name, "Back\\slash");
    // The second line ends with two empty columns, which still make six columns and give an empty
    // date.
    EXPECT_EQ(set.entries[1].date, "");
}

TEST(SampleDataTest, SeriesAddsNumberedEntries) {
    // The series fields here are class 9, base name Zem, count 12, first number 700 and the
    // applicant. Names get a four-digit index starting at 0001, and numbers count up from the
    // first one, so the 12th entry is "Zem 0012" with 700 + 11 = 711.
    const SampleSet set = readSampleSet("@series\t9\tZem\t12\t700\tSome applicant\n");
    ASSERT_EQ(set.error, "");
    ASSERT_EQ(set.entries.size(), 12u);
    EXPECT_EQ(set.entries.front().name, "Zem 0001");
    EXPECT_EQ(set.entries.front().number, "700");
    EXPECT_EQ(set.entries.back().name, "Zem 0012");
    EXPECT_EQ(set.entries.back().number, "711");
    EXPECT_EQ(set.entries.back().classNumber, 9);
    EXPECT_EQ(set.entries.back().applicant, "Some applicant");
}

TEST(SampleDataTest, FaultsNameTheirLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"0\t1\tA\tb\tc\td\n", "line 1: class outside 1..45"},
        {"46\t1\tA\tb\tc\td\n", "line 1: class outside 1..45"},
        {"x\t1\tA\tb\tc\td\n", "line 1: class outside 1..45"},
        {"#\n1\t\tA\tb\tc\td\n", "line 2: empty number or name"},
        {"1\t5\t\tb\tc\td\n", "line 1: empty number or name"},
        {"1\t5\tA\tb\n", "line 1: expected 6 TAB-separated columns"},
        {"1\t5\tA\tb\tc\td\te\n", "line 1: expected 6 TAB-separated columns"},
        {"@series\t1\tA\t0\t1\tx\n", "line 1: bad series count"},
        {"@series\t1\tA\t100001\t1\tx\n", "line 1: bad series count"},
        {"@series\t1\tA\t5\t-1\tx\n", "line 1: bad first number"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        const SampleSet set = readSampleSet(text);
        EXPECT_EQ(set.error, error);
    }
}

TEST(SampleDataTest, HitsAreNamesContainingTheQueryCaseIgnoredInClassAndDataOrder) {
    // Two classes, 5 and 6, whose names mix case and non-ASCII text, so the tests can show that
    // hits are filtered by class and keep input order.
    const SampleSet set = readSampleSet(
        "5\t1\tAlpha Beta\ta\t\t\n"
        "6\t2\tAlpha\ta\t\t\n"
        "5\t3\tbETA\ta\t\t\n"
        "5\t4\t星光ALPHA\ta\t\t\n"
        "5\t5\t星光\ta\t\t\n");
    ASSERT_EQ(set.error, "");
    using Names = std::vector<std::string>;
    // Matching finds the query anywhere in the name and ignores ASCII case: "alpha" hits "Alpha
    // Beta" and the suffix of "星光ALPHA". Results keep data order, not alphabetical order.
    EXPECT_EQ(namesOf(findHits(set.entries, 5, "alpha")), (Names{"Alpha Beta", "星光ALPHA"}));
    EXPECT_EQ(namesOf(findHits(set.entries, 5, "BeTa")), (Names{"Alpha Beta", "bETA"}));
    EXPECT_EQ(namesOf(findHits(set.entries, 5, "星光")), (Names{"星光ALPHA", "星光"}));
    // The same query in class 6 finds only that class's entry, and class 7 has no entries, which
    // gives an empty list.
    EXPECT_EQ(namesOf(findHits(set.entries, 6, "alpha")), (Names{"Alpha"}));
    EXPECT_EQ(namesOf(findHits(set.entries, 7, "alpha")), Names{});
    // An empty query matches every name of the class: four of the five entries are in class 5.
    EXPECT_EQ(findHits(set.entries, 5, "").size(), 4u);
    // findByNumber takes an exact number within one class; number 3 exists only in class 5.
    EXPECT_EQ(namesOf(findByNumber(set.entries, 5, "3")), (Names{"bETA"}));
    EXPECT_TRUE(findByNumber(set.entries, 6, "3").empty());
}

TEST(SampleDataTest, ClassNumbersAreOneToFortyFive) {
    EXPECT_EQ(parseClassNumber("1"), 1);
    EXPECT_EQ(parseClassNumber("45"), 45);
    // Only plain decimal text from 1 to 45 is accepted. A sign, a leading blank, a trailing
    // letter, a leading zero as in "001", or a value too large for an integer all give 0, the
    // rejected result.
    for (const char* bad : {"", "0", "46", "-1", "+1", " 1", "1x", "001", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parseClassNumber(bad), 0);
    }
}

// The bundled set is what measurements and manual runs rely on.
TEST(SampleDataTest, BundledSetCoversEveryClassAndTheAwkwardCases) {
    const SampleSet set = readSampleSet(bundledSampleText());
    ASSERT_EQ(set.error, "");
    std::set<int> classes;
    std::map<std::string, int> numbers;
    std::map<std::string, std::set<int>> classesOfName;
    // Flags for the awkward name shapes the bundled set must contain; one entry of each shape is
    // enough.
    bool chinese = false, spaces = false, percent = false, parenthesis = false, plus = false;
    std::size_t longestApplicant = 0;
    for (const TrademarkEntry& entry : set.entries) {
        classes.insert(entry.classNumber);
        // Counting uses per number let the test find a number that is used twice.
        ++numbers[entry.number];
        // Collecting the classes per name lets the test find a name filed in three or more
        // classes.
        classesOfName[entry.name].insert(entry.classNumber);
        // A first byte of 0x80 or above marks a name that starts with a multi-byte character.
        // Reading name[0] relies on names being non-empty, which readSampleSet enforces by
        // reporting an empty name as an error.
        chinese = chinese || static_cast<unsigned char>(entry.name[0]) >= 0x80;
        spaces = spaces || entry.name.find(' ') != std::string::npos;
        percent = percent || entry.name.find('%') != std::string::npos;
        parenthesis = parenthesis || entry.name.find('(') != std::string::npos;
        plus = plus || entry.name.find('+') != std::string::npos;
        longestApplicant = std::max(longestApplicant, entry.applicant.size());
    }
    // Every class from 1 to 45 appears at least once; no other class can appear, because
    // readSampleSet rejects class numbers outside that range.
    EXPECT_EQ(classes.size(), 45u);
    EXPECT_TRUE(chinese && spaces && percent && parenthesis && plus);
    EXPECT_GE(longestApplicant, 100u);
    EXPECT_TRUE(std::any_of(numbers.begin(), numbers.end(), [](const auto& n) { return n.second == 2; }));
    EXPECT_TRUE(
        std::any_of(classesOfName.begin(), classesOfName.end(), [](const auto& n) { return n.second.size() >= 3; }));
    // Fixed hit counts for two queries give measurements a known result size: 50 in class 42 and
    // 2000 in class 35.
    EXPECT_EQ(findHits(set.entries, 42, "ventriqox").size(), 50u);
    EXPECT_EQ(findHits(set.entries, 35, "quorvelyn").size(), 2000u);
    // The window starts with the name "Halvoran": a few classes answer it at once.
    for (const int classNumber : {3, 9, 25, 35, 42}) {
        // The streamed class number names the failing iteration.
        EXPECT_FALSE(findHits(set.entries, classNumber, "Halvoran").empty()) << classNumber;
    }
}

}  // namespace

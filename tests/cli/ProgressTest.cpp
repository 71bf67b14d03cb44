/*
 * Tests progressLine, which draws one status line within a terminal width, ProgressDisplay, which
 * redraws that line in place as queries end, and finalProgressLine, which writes the closing
 * summary. ProgressCounts is given as done, total, hits, failed and elapsed time. The display
 * begins each line with a carriage return and ends it with ESC[K, so a shorter line erases the
 * rest of the longer one before it. The clock is injected, so the test moves time by hand.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Progress.h"

namespace {

using namespace std::chrono_literals;

// Time left is elapsed / done × remaining: 10 s / 9 × 36 = 40 s, and 3600 s / 1 × 2 = 7200 s,
// shown as 2:00:00. With nothing done it is --:--. At 80 columns the bar is 30 wide, and 9/45
// fills 6 '=' before the '>'. One hit is "hit".
TEST(ProgressTest, LineShowsCountsAndTimeLeftWithinTheWidth) {
    const struct {
        ProgressCounts counts;
        int columns;
        std::string line;
    } cases[] = {
        {{0, 45, 0, 0, 0ms}, 80, "[>                             ] 0/45  0 hits  0 failed  --:-- left"},
        // 10 s for 9 queries: 36 left take 40 s.
        {{9, 45, 1, 2, 10s}, 80, "[======>                       ] 9/45  1 hit  2 failed  0:40 left"},
        {{45, 45, 300, 0, 61s}, 80, "[==============================] 45/45  300 hits  0 failed  0:00 left"},
        {{1, 3, 0, 0, 3600s}, 80, "[==========>                   ] 1/3  0 hits  0 failed  2:00:00 left"},
        // Narrow terminals: the bar shrinks, then goes, then the text is cut.
        {{9, 45, 1, 2, 10s}, 50, "[==>           ] 9/45  1 hit  2 failed  0:40 left"},
        {{9, 45, 1, 2, 10s}, 40, "9/45  1 hit  2 failed  0:40 left"},
        {{9, 45, 1, 2, 10s}, 11, "9/45  1 hi"},
        {{9, 45, 1, 2, 10s}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line = progressLine(c.counts, c.columns);
        EXPECT_EQ(line, c.line);
        // The line is kept shorter than the width, so the terminal never wraps it; with 0 columns
        // the bound becomes 1, so the line is empty.
        EXPECT_LT(static_cast<int>(line.size()), std::max(c.columns, 1));
    }
}

TEST(ProgressTest, DisplayRedrawsInPlaceAndEndsWithTheFinalLine) {
    std::ostringstream out;
    auto now = std::chrono::steady_clock::time_point{};
    // The clock lambda returns now by reference, so each change to now is seen by the display.
    ProgressDisplay display(out, 2, 80, [&] { return now; });
    display.show();
    now += 4s;
    QueryResult hit;
    hit.rows.resize(3);
    // The query carries 3 rows, so it adds 3 hits. 4 s for 1 query leaves 0:04 for the one still
    // to run.
    display.queryEnded(hit);
    EXPECT_EQ(out.str(),
              "\r[>                             ] 0/2  0 hits  0 failed  --:-- left\033[K"
              "\r[===============>              ] 1/2  3 hits  0 failed  0:04 left\033[K");
    out.str("");
    QueryResult failed;
    failed.failed = true;
    display.queryEnded(failed);
    // Only the first clear writes "\r\033[K"; the second writes nothing.
    display.clear();
    display.clear();
    EXPECT_EQ(out.str(), "\r[==============================] 2/2  3 hits  1 failed  0:00 left\033[K\r\033[K");
    out.str("");
    // finish(false) prints the total count and the whole elapsed time on its own line;
    // finalProgressLine with true switches to "stopped after" wording, and 3723 s reads as
    // 1:02:03.
    display.finish(false);
    EXPECT_EQ(out.str(), "2 queries, 3 hits, 1 failed in 0:04\n");
    EXPECT_EQ(finalProgressLine({1, 45, 1, 0, 3723s}, true),
              "stopped after 1 of 45 queries, 1 hit, 0 failed in 1:02:03");
}

}  // namespace

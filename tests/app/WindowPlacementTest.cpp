// Pure parts of the window's fit to a desktop: where it first opens and how typed
// digits pick a class.

#include <gtest/gtest.h>

#include "app/ClassCombo.h"
#include "app/MainWindow.h"

namespace {

using std::chrono::milliseconds;

TEST(FirstPosition, CentresWhereTheWindowFitsAndKeepsItsTopLeftOnTheAreaOtherwise) {
    // Each axis is placed on its own: centred when the frame fits, otherwise at the area's left or
    // top edge. For 1920x1040, x = (1920 - 934) / 2 = 493 and y = (1040 - 662) / 2 = 189; an area
    // 1093 wide and 587 high at y 27 fits the width, giving (1093 - 934) / 2 = 79, but not the
    // height, so y stays 27.
    const QSize frame(934, 662);
    const struct {
        const char* screen;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"1920x1080", {0, 0, 1920, 1040}, {493, 189}},
        {"second screen right of the first", {1920, 0, 1280, 1024}, {1920 + 173, 181}},
        // 1366 x 768 at 125 %: 1093 x 614 device-independent pixels, a panel on top.
        {"1366x768 at 125 %", {0, 27, 1093, 587}, {79, 27}},
        // 1280 x 1024 at scale 2: 640 x 512.
        {"1280x1024 at 2", {0, 0, 640, 512}, {0, 0}},
        {"1024x600", {0, 0, 1024, 600}, {45, 0}},
        {"area starting left of and above the origin", {-800, -300, 800, 600}, {-800, -300}},
        {"exactly the window's size", {10, 20, 934, 662}, {10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(MainWindow::firstPosition(c.available, frame), c.expected);
    }
}

TEST(NumberTypeAhead, DigitsTypedQuicklyFormOneClassNumber) {
    // A gap of at most 400 ms continues the number ("45" at exactly 400) and 401 starts afresh; a
    // number past 45 restarts from the digit just typed, so 1, 1, 1 gives 1, 11, 1.
    constexpr milliseconds kInterval(400);
    const struct {
        const char* typed;
        std::vector<int> gaps;  // milliseconds before each digit
        std::vector<int> selected;
    } cases[] = {
        {"3", {0}, {3}},
        {"35", {0, 100}, {3, 35}},
        {"35 typed slowly", {0, 401}, {3, 5}},
        {"45", {0, 400}, {4, 45}},
        {"46: too large, the 6 starts afresh", {0, 10}, {4, 6}},
        {"0 names no class", {0}, {0}},
        {"05", {0, 10}, {0, 5}},
        {"350: past the last class", {0, 10, 10}, {3, 35, 0}},
        {"3503: a new number after a dead end", {0, 10, 10, 10}, {3, 35, 0, 3}},
        {"111", {0, 10, 10}, {1, 11, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        NumberTypeAhead typeAhead;
        milliseconds now(100000);
        // The digits typed are the first gaps.size() characters of the label, so "46: too large,
        // ..." types 4 and then 6.
        const std::string digits = std::string(c.typed).substr(0, c.gaps.size());
        for (std::size_t i = 0; i < c.gaps.size(); ++i) {
            now += milliseconds(c.gaps[i]);
            EXPECT_EQ(typeAhead.type({digits[i] - '0', now, kInterval, 45}), c.selected[i]) << i;
        }
    }
}

}  // namespace

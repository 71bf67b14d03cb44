/*
 * Tests MemoryToolkit, which keeps in memory the query fields, a list of rows of kColumnCount text
 * cells with one focused row, a busy state, a progress position, message and focus hooks, and
 * worker threads. The first test checks the list rules: indexes out of range are ignored or read
 * as empty, and focus moves with deletes. The second compares the cell storage against a plain
 * vector model over a long seeded random run. The others check that hooks fire only on real
 * changes, that progress is clamped, and that destruction waits for workers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

#include "cli/MemoryToolkit.h"

namespace {

TEST(MemoryToolkitTest, RowsCellsAndTheFocusFollowTheListRules) {
    // The constructor takes the selected class index and the name text; setQuery replaces both
    // later.
    MemoryToolkit toolkit(4, "name");
    int focusEvents = 0;
    toolkit.setFocusHook([&] { ++focusEvents; });
    EXPECT_EQ(toolkit.selectedClassIndex(), 4);
    EXPECT_EQ(toolkit.nameText(), "name");
    toolkit.setQuery(44, "next");
    EXPECT_EQ(toolkit.selectedClassIndex(), 44);
    EXPECT_EQ(toolkit.nameText(), "next");

    // appendRow returns the new row's index, so the first row of an empty list is 0.
    EXPECT_EQ(toolkit.appendRow(), 0);
    toolkit.setCurrentRow(0);
    toolkit.setCurrentRow(0);  // already focused: no event
    toolkit.setCurrentRow(5);  // no such row: nothing
    // The focus hook fired once from three calls: only a real change of focus to an existing row
    // counts.
    EXPECT_EQ(focusEvents, 1);
    // Column 4 is past the four cells a Row holds, and row 3 does not exist, so these two writes
    // change nothing.
    toolkit.setCell(0, 0, "100");
    toolkit.setCell(0, 4, "ignored");
    toolkit.setCell(3, 0, "ignored");

    // The parser's temporary row: appended, focused, written through n - 1, deleted.
    const int n = toolkit.appendRow();
    // Here n is 1. Focusing it fires the second event, the write goes to row 0, and deleting the
    // focused row drops focus to -1 without another event.
    toolkit.setCurrentRow(n);
    toolkit.setCell(n - 1, 2, "applicant");
    toolkit.deleteRow(n);
    EXPECT_EQ(focusEvents, 2);
    EXPECT_EQ(toolkit.currentRow(), -1);
    ASSERT_EQ(toolkit.rowCount(), 1);
    EXPECT_EQ(toolkit.row(0), (MemoryToolkit::Row{"100", "", "applicant", ""}));
    EXPECT_EQ(toolkit.cellText(0, 2), "applicant");
    // Reads outside the list, by row or by column, give empty text.
    EXPECT_EQ(toolkit.cellText(-1, 0), "");
    EXPECT_EQ(toolkit.cellText(0, 4), "");

    toolkit.appendRow();
    toolkit.appendRow();
    // The rows are 0..2 with focus on 2. Deleting row 0 moves the focused row to index 1, and
    // deleting row 7, past the end, leaves the count at 2.
    toolkit.setCurrentRow(2);
    toolkit.deleteRow(0);  // rows move up under the focus
    EXPECT_EQ(toolkit.currentRow(), 1);
    toolkit.deleteRow(7);
    EXPECT_EQ(toolkit.rowCount(), 2);
    // clearRows empties the list and also resets focus to -1.
    toolkit.clearRows();
    EXPECT_EQ(toolkit.rowCount(), 0);
    EXPECT_EQ(toolkit.currentRow(), -1);
}

// The cells share one buffer that writes grow, shrink in place and compact: over
// long random runs of appends, deletes and writes of every length the list reads
// as a list of separate rows would.
TEST(MemoryToolkitTest, CellsReadAsWrittenThroughRewritesAndDeletes) {
    // The generator is seeded with 11, so every run replays the same 60000 steps against the
    // model.
    MemoryToolkit toolkit(0, "");
    std::vector<MemoryToolkit::Row> model;
    std::mt19937 random(11);
    // below(n) draws a uniform integer from 0 to n-1.
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int step = 0; step < 60000; ++step) {
        const int choice = below(10);
        // One step in ten appends, or every step while the list is empty; one in ten deletes, but
        // only when more than 3 rows exist; the rest write. A write is 0..299 characters one time
        // in three and 0..11 otherwise, and its letter follows the step. Rewrites therefore both
        // grow and shrink a cell.
        if (choice == 0 || model.empty()) {
            EXPECT_EQ(toolkit.appendRow(), static_cast<int>(model.size()));
            model.emplace_back();
        } else if (choice == 1 && model.size() > 3) {
            const int row = below(static_cast<int>(model.size()));
            toolkit.deleteRow(row);
            model.erase(model.begin() + row);
        } else {
            const int row = below(static_cast<int>(model.size()));
            const int column = below(MemoryToolkit::kColumnCount);
            const Text text(static_cast<std::size_t>(below(3) == 0 ? below(300) : below(12)), char('a' + step % 26));
            toolkit.setCell(row, column, text);
            model[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
        }
        // Checks run at steps 0, 997, 1994 and so on, and at the last step. ASSERT stops at the
        // first row that differs and prints the step.
        if (step % 997 == 0 || step == 59999) {
            ASSERT_EQ(toolkit.rowCount(), static_cast<int>(model.size()));
            for (int row = 0; row < toolkit.rowCount(); ++row) {
                ASSERT_EQ(toolkit.row(row), model[static_cast<std::size_t>(row)]) << "step " << step;
            }
        }
    }
}

// Busy means either busy control is visible, and the hook fires only when that changes: label on
// gives true, progress on and then off give nothing because the label is still shown, and label
// off gives false.
TEST(MemoryToolkitTest, BusyIndicatorProgressAndMessages) {
    MemoryToolkit toolkit(0, "");
    std::vector<bool> busyChanges;
    std::vector<Text> messages;
    toolkit.setBusyHook([&](bool busy) { busyChanges.push_back(busy); });
    toolkit.setMessageHook([&](const Text& text) { messages.push_back(text); });

    toolkit.setVisible(Control::busyLabel, true);
    toolkit.setVisible(Control::busyProgress, true);
    toolkit.setVisible(Control::busyProgress, false);
    toolkit.setVisible(Control::busyLabel, false);
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(toolkit.busyVisible());

    // The position is clamped to 0..32767: 40000 reads as 32767 and -3 as 0.
    toolkit.setProgressPosition(40000);
    EXPECT_EQ(toolkit.progressPosition(), 32767);
    toolkit.setProgressPosition(-3);
    EXPECT_EQ(toolkit.progressPosition(), 0);
    toolkit.setProgressPosition(1300);
    EXPECT_EQ(toolkit.progressPosition(), 1300);

    // The message reaches the hook byte for byte, with no conversion.
    toolkit.showMessage("\xC4\xFA");
    EXPECT_EQ(messages, std::vector<Text>{"\xC4\xFA"});
}

// Leaving the block destroys the toolkit, which must wait for both workers; only then can ran be
// checked as 2.
TEST(MemoryToolkitTest, WorkersRunAndAreAwaited) {
    std::atomic<int> ran{0};
    {
        MemoryToolkit toolkit(0, "");
        toolkit.startWorker([&] { ++ran; });
        toolkit.startWorker([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 2);
}

}  // namespace

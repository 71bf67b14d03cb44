// The toolkit operations on the real window: each contract, the calls from a
// worker thread, cancellation, message boxes and the list's mouse events.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "GuiTestSupport.h"
#include "app/QtText.h"
#include "app/QtToolkit.h"
#include "cancel/CancelToken.h"
#include "text/CodePage.h"

namespace {

class QtToolkitTest : public WindowTest {
  protected:
    ResultList& list() { return window_->resultList(); }
    int rowCount() { return list().model()->rowCount(); }

    void addRows(int count) {
        for (int i = 0; i < count; ++i) {
            const int row = toolkit_->appendRow();
            toolkit_->setCell(row, 0, "N" + std::to_string(row));
        }
    }
};

TEST_F(QtToolkitTest, RowsAndCellsKeepTheirBytes) {
    EXPECT_EQ(toolkit_->appendRow(), 0);
    EXPECT_EQ(toolkit_->appendRow(), 1);
    EXPECT_EQ(toolkit_->appendRow(), 2);
    // GBK text, a lone lead byte and pattern syntax all read back as written.
    const Text cells[] = {"\xC9\xCC\xB1\xEA", "ab\x81", "(.*|#\\"};
    toolkit_->setCell(0, 1, cells[0]);
    toolkit_->setCell(1, 3, cells[1]);
    toolkit_->setCell(2, 0, cells[2]);
    EXPECT_EQ(toolkit_->cellText(0, 1), cells[0]);
    EXPECT_EQ(toolkit_->cellText(1, 3), cells[1]);
    EXPECT_EQ(toolkit_->cellText(2, 0), cells[2]);
    EXPECT_EQ(list().model()->index(0, 1).data().toString(), QString::fromUtf8("商标"));

    // Missing rows, columns and empty cells read as empty; writes there change nothing.
    EXPECT_EQ(toolkit_->cellText(-1, 0), "");
    EXPECT_EQ(toolkit_->cellText(3, 0), "");
    EXPECT_EQ(toolkit_->cellText(0, 4), "");
    EXPECT_EQ(toolkit_->cellText(0, 0), "");
    toolkit_->setCell(3, 0, "x");
    toolkit_->setCell(-1, 0, "x");
    EXPECT_EQ(rowCount(), 3);

    toolkit_->deleteRow(0);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(toolkit_->cellText(0, 3), cells[1]) << "later rows move up";
    toolkit_->deleteRow(5);
    toolkit_->deleteRow(-1);
    EXPECT_EQ(rowCount(), 2);
    toolkit_->clearRows();
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(toolkit_->appendRow(), 0);
}

// The list's model keeps Qt's model contract through every change the toolkit
// makes: the tester checks each signal and index against the model's own answers
// and stops the process on the first breach.
TEST_F(QtToolkitTest, ResultModelKeepsTheModelContract) {
    const QAbstractItemModelTester tester(list().model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    addRows(5);
    toolkit_->setCell(2, 3, "\xC9\xCC");
    toolkit_->setCell(7, 0, "missing row");
    toolkit_->deleteRow(0);
    toolkit_->deleteRow(3);
    toolkit_->deleteRow(9);
    toolkit_->setCurrentRow(1);
    EXPECT_EQ(rowCount(), 3);
    EXPECT_EQ(list().model()->headerData(3, Qt::Horizontal).isValid(), true);
    toolkit_->clearRows();
    toolkit_->clearRows();
    EXPECT_EQ(rowCount(), 0);
    addRows(2);
    EXPECT_EQ(toolkit_->cellText(1, 0), "N1");
}

TEST_F(QtToolkitTest, CurrentRowWriteRaisesTheFocusChangeOnlyForANewRow) {
    addRows(3);
    QSignalSpy focused(&list(), &ResultList::rowFocused);
    EXPECT_EQ(toolkit_->currentRow(), -1);

    toolkit_->setCurrentRow(1);
    EXPECT_EQ(toolkit_->currentRow(), 1);
    EXPECT_EQ(focused.count(), 1);
    EXPECT_TRUE(list().selectionModel()->isRowSelected(1, {}));

    toolkit_->setCurrentRow(1);
    EXPECT_EQ(focused.count(), 1) << "the row was already focused";

    toolkit_->setCurrentRow(3);
    toolkit_->setCurrentRow(-2);
    EXPECT_EQ(toolkit_->currentRow(), 1) << "a missing row changes nothing";
    EXPECT_EQ(focused.count(), 1);

    toolkit_->setCurrentRow(2);
    EXPECT_EQ(toolkit_->currentRow(), 2);
    EXPECT_EQ(focused.count(), 2);
    EXPECT_EQ(list().selectionModel()->selectedRows().size(), 1);

    toolkit_->setCurrentRow(-1);
    EXPECT_EQ(toolkit_->currentRow(), -1);
    EXPECT_TRUE(list().selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(focused.count(), 2);

    toolkit_->setCurrentRow(2);
    EXPECT_EQ(focused.count(), 3) << "after deselecting, the row newly becomes current";
}

TEST_F(QtToolkitTest, ProgressPositionStoresWhatTheBarCannotShow) {
    struct Case {
        int written;
        int stored;
        int shown;
    };
    const Case cases[] = {{42, 42, 42},    {1300, 1300, 100}, {0, 0, 0},           {-3, 0, 0},
                          {100, 100, 100}, {101, 101, 100},   {40000, 32767, 100}, {7, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        toolkit_->setProgressPosition(c.written);
        EXPECT_EQ(toolkit_->progressPosition(), c.stored);
        EXPECT_EQ(window_->busyProgress().value(), c.shown);
    }
}

TEST_F(QtToolkitTest, ClassItemsStatusPartsNameAndVisibility) {
    toolkit_->addClassItem("\xC9\xCC");
    toolkit_->addClassItem("b");
    EXPECT_EQ(toolkit_->selectedClassIndex(), -1) << "appending selects nothing";
    window_->classCombo().setCurrentIndex(1);
    toolkit_->addClassItem("c");
    EXPECT_EQ(toolkit_->selectedClassIndex(), 1);
    EXPECT_EQ(window_->classCombo().itemText(0), QString::fromUtf8("商"));

    toolkit_->setStatusText(1, "\xC9\xCC");
    toolkit_->setStatusText(3, "ignored");
    toolkit_->setStatusText(-1, "ignored");
    EXPECT_EQ(window_->statusPart(1)->text(), QString::fromUtf8("商"));

    window_->nameEdit().setText(QString::fromUtf8("商标 ab"));
    EXPECT_EQ(toolkit_->nameText(), "\xC9\xCC\xB1\xEA ab");

    toolkit_->setVisible(Control::busyLabel, true);
    EXPECT_TRUE(window_->busyLabel().isVisible());
    EXPECT_FALSE(window_->busyProgress().isVisible());
    toolkit_->setVisible(Control::busyProgress, true);
    EXPECT_TRUE(window_->busyProgress().isVisible());
    toolkit_->setVisible(Control::busyLabel, false);
    EXPECT_FALSE(window_->busyLabel().isVisible());
}

TEST_F(QtToolkitTest, WorkerCallsAreCarriedOutByTheUiThread) {
    QThread* uiThread = QThread::currentThread();
    std::vector<QThread*> insertingThreads;
    QObject::connect(list().model(), &QAbstractItemModel::rowsInserted, &list(),
                     [&] { insertingThreads.push_back(QThread::currentThread()); });
    QSignalSpy focused(&list(), &ResultList::rowFocused);
    window_->classCombo().addItem("x");
    window_->classCombo().setCurrentIndex(0);
    window_->nameEdit().setText("abc");

    std::atomic<bool> done{false};
    Text readBack;
    Text name;
    int selected = -2;
    int current = -2;
    int row = -2;
    std::thread worker([&] {
        row = toolkit_->appendRow();
        toolkit_->setCell(row, 2, "\xC9\xCC");
        toolkit_->setCurrentRow(row);
        readBack = toolkit_->cellText(row, 2);
        current = toolkit_->currentRow();
        selected = toolkit_->selectedClassIndex();
        name = toolkit_->nameText();
        toolkit_->setProgressPosition(1300);
        toolkit_->setVisible(Control::busyLabel, true);
        toolkit_->waitForWrites();
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }, 10000));
    worker.join();

    EXPECT_EQ(row, 0);
    EXPECT_EQ(readBack, "\xC9\xCC");
    EXPECT_EQ(current, 0);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(name, "abc");
    EXPECT_EQ(focused.count(), 1);
    EXPECT_EQ(window_->busyProgress().value(), 100);
    EXPECT_TRUE(window_->busyLabel().isVisible());
    ASSERT_EQ(insertingThreads.size(), 1u);
    EXPECT_EQ(insertingThreads[0], uiThread);
}

TEST_F(QtToolkitTest, ALongBurstOfWorkerCallsKeepsItsOrderAndLeavesTheEventLoopRunning) {
    // Far more calls than the UI thread handles in one go: each must land, in order,
    // and the UI thread's own timers must still fire while the burst lasts.
    constexpr int kRows = 3000;
    std::atomic<bool> done{false};
    int timerTicksDuringBurst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!done.load()) {
            ++timerTicksDuringBurst;
        }
    });
    tick.start(1);
    std::thread worker([&] {
        addRows(kRows);
        toolkit_->waitForWrites();
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }, 60000));
    worker.join();

    ASSERT_EQ(rowCount(), kRows);
    for (const int row : {0, 1, kRows / 2, kRows - 1}) {
        EXPECT_EQ(toolkit_->cellText(row, 0), "N" + std::to_string(row));
    }
    EXPECT_GT(timerTicksDuringBurst, 0);

    // The list's scroll bars, laid out once when its repaints are released, fit the
    // rows the burst left.
    ASSERT_TRUE(waitUntil([&] { return list().updatesEnabled(); }));
    const int laidOut = list().verticalScrollBar()->maximum();
    list().doItemsLayout();
    EXPECT_GT(laidOut, 0);
    EXPECT_EQ(laidOut, list().verticalScrollBar()->maximum());
}

// What the list looks like each time a row newly becomes the current one, as the
// program's focus-change handler sees it on the UI thread.
struct FocusSeen {
    int current;
    int rows;
    Text number;
    bool busyShown;
    bool operator==(const FocusSeen&) const = default;
};

struct RunRecord {
    std::vector<int> reads;   // appendRow's indexes, currentRow
    std::vector<Text> texts;  // cellText
    std::vector<FocusSeen> focus;
    std::vector<std::vector<Text>> cells;  // the list afterwards
    int current = -2;
    int viewCurrent = -2;
    std::vector<QString> viewCells;
    int shownProgress = -2;
};

// A worker's writes are queued without waiting, its reads wait: the same calls made
// from a worker must leave exactly what they leave when made on the UI thread, and
// read exactly the same, with the focus-change handler seeing the same list each
// time. The calls follow a query's row pattern (a temporary current row deleted
// again) with reads right behind writes.
TEST_F(QtToolkitTest, AWorkersCallsReadAndLeaveWhatTheSameCallsOnTheUiThreadDo) {
    const auto calls = [this](RunRecord& record) {
        Toolkit& toolkit = *toolkit_;
        toolkit.clearRows();
        toolkit.setVisible(Control::busyLabel, true);
        for (int i = 0; i < 40; ++i) {
            toolkit.setProgressPosition(i % 3 == 0 ? 0 : 100);
            const int row = toolkit.appendRow();
            toolkit.setCurrentRow(row);
            toolkit.setCell(row, 0, "N" + std::to_string(i));
            const int extra = toolkit.appendRow();
            toolkit.setCurrentRow(extra);
            toolkit.setCell(extra - 1, 2, "A" + std::to_string(i));
            toolkit.deleteRow(extra);
            record.texts.push_back(toolkit.cellText(row, 2));
            record.reads.push_back(row);
            record.reads.push_back(extra);
            record.reads.push_back(toolkit.currentRow());
            if (i % 7 == 6) {
                toolkit.deleteRow(-1);
                toolkit.deleteRow(row + 5);
                // The current row goes while a row follows it.
                toolkit.setCurrentRow(row - 1);
                toolkit.deleteRow(row - 1);
                toolkit.setCurrentRow(-1);
                toolkit.setVisible(Control::busyLabel, true);
                record.reads.push_back(toolkit.currentRow());
                record.texts.push_back(toolkit.cellText(row - 1, 0));
            }
            if (i == 20) {
                toolkit.clearRows();
            }
        }
        toolkit.waitForWrites();
    };
    enum class Caller { uiThread, worker, workersRun };
    const auto record = [&](Caller caller) {
        RunRecord result;
        // The program's focus-change handler hides the busy indicator.
        const QMetaObject::Connection focusSeen = QObject::connect(&list(), &ResultList::rowFocused, &list(), [&] {
            // As the program reads the list, through the toolkit.
            const int current = toolkit_->currentRow();
            result.focus.push_back({current, list().rows().size(), toolkit_->cellText(current, 0),
                                    window_->busyLabel().isVisibleTo(window_.get())});
            toolkit_->setVisible(Control::busyLabel, false);
        });
        if (caller != Caller::uiThread) {
            std::atomic<bool> done{false};
            std::thread worker([&] {
                // A run counts its rows itself; a bare thread asks each time.
                CancelToken run;
                std::optional<CancelScope> scope;
                if (caller == Caller::workersRun) {
                    scope.emplace(run);
                }
                calls(result);
                done = true;
            });
            EXPECT_TRUE(waitUntil([&] { return done.load(); }, 30000));
            worker.join();
        } else {
            calls(result);
        }
        QObject::disconnect(focusSeen);
        for (int row = 0; row < rowCount(); ++row) {
            result.cells.push_back({toolkit_->cellText(row, 0), toolkit_->cellText(row, 2)});
        }
        result.current = toolkit_->currentRow();
        // What the view shows once the writes are done.
        result.viewCurrent = list().selectionModel()->currentIndex().row();
        for (int row = 0; row < list().model()->rowCount(); ++row) {
            result.viewCells.push_back(list().model()->index(row, 2).data().toString());
        }
        result.shownProgress = window_->busyProgress().value();
        return result;
    };

    const RunRecord onUiThread = record(Caller::uiThread);
    ASSERT_GT(onUiThread.focus.size(), 40u);
    for (const Caller caller : {Caller::worker, Caller::workersRun}) {
        SCOPED_TRACE(caller == Caller::worker ? "bare worker" : "worker's run");
        const RunRecord fromWorker = record(caller);
        EXPECT_EQ(fromWorker.reads, onUiThread.reads);
        EXPECT_EQ(fromWorker.texts, onUiThread.texts);
        EXPECT_TRUE(fromWorker.focus == onUiThread.focus);
        EXPECT_EQ(fromWorker.cells, onUiThread.cells);
        EXPECT_EQ(fromWorker.current, onUiThread.current);
        EXPECT_EQ(fromWorker.viewCurrent, onUiThread.viewCurrent);
        EXPECT_EQ(fromWorker.viewCells, onUiThread.viewCells);
        EXPECT_EQ(fromWorker.shownProgress, onUiThread.shownProgress);
    }
}

// Writes a worker queued, then its run is cancelled and the list emptied, as a new
// press does: none of them may land on the new list, and the bar takes the next
// run's position even when a dropped write had the same one.
TEST_F(QtToolkitTest, WritesQueuedBeforeACancelAndClearRowsNeverLand) {
    addRows(3);
    const int barBefore = window_->busyProgress().value();
    CancelToken token;
    std::thread worker([&] {
        const CancelScope scope(token);
        toolkit_->setCell(0, 0, "late");
        toolkit_->setCurrentRow(1);
        toolkit_->deleteRow(2);
        toolkit_->setProgressPosition(50);
        toolkit_->setVisible(Control::busyLabel, true);
    });
    worker.join();  // its writes wait in the queue: the UI thread handled no events
    token.cancel();
    toolkit_->clearRows();
    addRows(3);
    QSignalSpy focused(&list(), &ResultList::rowFocused);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(rowCount(), 3);
    EXPECT_EQ(toolkit_->cellText(0, 0), "N0");
    EXPECT_EQ(toolkit_->currentRow(), -1);
    EXPECT_EQ(focused.count(), 0);
    EXPECT_FALSE(window_->busyLabel().isVisibleTo(window_.get()));
    EXPECT_EQ(window_->busyProgress().value(), barBefore);

    std::thread next([&] {
        toolkit_->setProgressPosition(50);
        toolkit_->waitForWrites();
    });
    ASSERT_TRUE(waitUntil([&] { return window_->busyProgress().value() == 50; }, 10000));
    next.join();
}

// Queued writes are carried out a slice at a time, the event loop's own events
// between slices; with no time in a slice, one write per turn of the loop.
TEST_F(QtToolkitTest, QueuedWritesAreCarriedOutASliceAtATime) {
    addRows(1);
    toolkit_->callQueue().setTimeSlice({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    constexpr int kWrites = 5;
    std::thread worker([&] {
        for (int i = 1; i <= kWrites; ++i) {
            toolkit_->setCell(0, 0, "W" + std::to_string(i));
        }
    });
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(toolkit_->cellText(0, 0), "W1");
    ASSERT_TRUE(waitUntil([&] { return toolkit_->cellText(0, 0) == "W" + std::to_string(kWrites); }, 10000));
}

// The UI thread handles no events here, so a worker's call waits in the queue. Once
// it is queued (the toolkit's hook says so) the work is cancelled, which must wake
// the worker. Without that wake-up it waits until the UI thread takes its call; the
// generous bound below only keeps the test from hanging then.
TEST_F(QtToolkitTest, CancelledWorkerStopsWaitingAndItsQueuedCallNeverRuns) {
    CancelToken token;
    std::promise<void> queued;
    toolkit_->setCallQueuedHook([&] { queued.set_value(); });
    int row = -2;
    auto worker = std::async(std::launch::async, [&] {
        const CancelScope scope(token);
        row = toolkit_->appendRow();
    });
    queued.get_future().wait();
    token.cancel();
    const bool returned = worker.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) {
        QCoreApplication::processEvents();  // lets the worker go before failing
    }
    worker.wait();
    ASSERT_TRUE(returned) << "the cancel did not wake the waiting worker";
    EXPECT_EQ(row, -1);

    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(rowCount(), 0) << "the call queued before the cancellation did nothing";

    // Calls of a cancelled run return at once without being queued.
    std::thread late([&] {
        const CancelScope scope(token);
        toolkit_->setCell(0, 0, "x");
        row = toolkit_->appendRow();
    });
    late.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(row, -1);
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(QtToolkitTest, WorkerMessageBoxIsNonModalAndBlocksOnlyTheWorker) {
    MessageBoxCatcher catcher(*toolkit_, false);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        toolkit_->showMessage("\xC4\xFA");  // 您
        returned = true;
    });
    ASSERT_TRUE(waitUntil([&] { return catcher.messages().size() == 1; }, 10000));
    const CaughtMessage& message = catcher.messages()[0];
    EXPECT_EQ(message.caption, QString::fromUtf8("信息："));
    EXPECT_EQ(message.text, QString::fromUtf8("您"));
    EXPECT_EQ(message.icon, QMessageBox::Critical);
    EXPECT_EQ(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(message.modal);
    EXPECT_FALSE(message.owned);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The window goes on working while the worker waits.
    QTest::keyClicks(&window_->nameEdit(), "xy");
    EXPECT_TRUE(window_->nameEdit().text().endsWith("xy"));
    QTest::qWait(50);
    EXPECT_FALSE(returned.load());

    catcher.setClosing(true);
    ASSERT_TRUE(waitUntil([&] { return returned.load(); }, 10000));
    worker.join();
    EXPECT_TRUE(waitUntil([] { return MessageBoxCatcher::openBoxes().empty(); }, 10000));
}

TEST_F(QtToolkitTest, CancellingAWorkerInItsMessageBoxClosesTheBox) {
    MessageBoxCatcher catcher(*toolkit_, false);
    CancelToken token;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        const CancelScope scope(token);
        toolkit_->showMessage("x");
        returned = true;
    });
    ASSERT_TRUE(waitUntil([] { return MessageBoxCatcher::openBoxes().size() == 1; }, 10000));
    token.cancel();
    ASSERT_TRUE(waitUntil([&] { return returned.load(); }, 10000));
    worker.join();
    EXPECT_TRUE(waitUntil([] { return MessageBoxCatcher::openBoxes().empty(); }, 10000));
}

TEST_F(QtToolkitTest, UiThreadMessageBoxIsModal) {
    MessageBoxCatcher catcher(*toolkit_);
    toolkit_->showMessage("\xC4\xFA");
    ASSERT_EQ(catcher.messages().size(), 1u);
    EXPECT_TRUE(catcher.messages()[0].modal);
    EXPECT_EQ(catcher.messages()[0].caption, QString::fromUtf8("信息："));
    EXPECT_EQ(catcher.messages()[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(catcher.messages()[0].owned);
}

// A query makes each row it adds the current one, and for each applicant a
// temporary row after it, which it deletes again. The list used to scroll to each
// of them, so it ended showing the last rows instead of the first.
TEST_F(QtToolkitTest, AQuerysRowWritesLeaveTheListAtItsTopWhileTheUsersMovesScroll) {
    constexpr int kRows = 60;
    QSignalSpy focused(&list(), &ResultList::rowFocused);
    for (int i = 0; i < kRows; ++i) {
        const int row = toolkit_->appendRow();
        toolkit_->setCurrentRow(row);
        toolkit_->setCell(row, 0, std::to_string(row));
        const int temporary = toolkit_->appendRow();
        toolkit_->setCurrentRow(temporary);
        toolkit_->deleteRow(temporary);
    }
    QCoreApplication::processEvents();
    QScrollBar& scroll = *list().verticalScrollBar();
    ASSERT_GT(scroll.maximum(), 0) << "the rows must not all fit";
    EXPECT_EQ(scroll.value(), 0);
    EXPECT_EQ(toolkit_->currentRow(), kRows - 1);

    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_Up);
    EXPECT_EQ(toolkit_->currentRow(), kRows - 2);
    EXPECT_GT(scroll.value(), 0) << "a row the user moves to comes into view";
}

// While a worker's writes hold the list's repaints the view has not heard of the
// newest rows; a click acts on the rows as they are.
TEST_F(QtToolkitTest, AClickWhileRepaintsAreHeldActsOnTheRowsAsTheyAre) {
    list().holdRepaints(true);
    addRows(5);
    toolkit_->setCurrentRow(4);
    QSignalSpy focused(&list(), &ResultList::rowFocused);
    const int rowHeight = list().verticalHeader()->defaultSectionSize();
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, QPoint(50, 3 * rowHeight + rowHeight / 2));
    EXPECT_EQ(toolkit_->currentRow(), 3);
    EXPECT_EQ(focused.count(), 1);
    list().holdRepaints(false);
    EXPECT_EQ(list().currentIndex().row(), 3);
    EXPECT_EQ(rowCount(), 5);
}

TEST_F(QtToolkitTest, ListRaisesClickFocusAndRightButtonEvents) {
    addRows(3);
    QSignalSpy clicked(&list(), &ResultList::listClicked);
    QSignalSpy focused(&list(), &ResultList::rowFocused);
    QSignalSpy rightUp(&list(), &ResultList::rightButtonReleased);
    QWidget* viewport = list().viewport();
    const QPoint row1 = list().visualRect(list().model()->index(1, 1)).center();

    QTest::mouseClick(viewport, Qt::LeftButton, {}, row1);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(focused.count(), 1);
    EXPECT_EQ(toolkit_->currentRow(), 1);

    // A click on the empty area below the rows leaves no row current.
    const QPoint empty(50, viewport->height() - 5);
    ASSERT_FALSE(list().indexAt(empty).isValid());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, empty);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(toolkit_->currentRow(), -1);

    const QPoint row2 = list().visualRect(list().model()->index(2, 0)).center();
    QTest::mousePress(viewport, Qt::RightButton, Qt::ShiftModifier, row2);
    EXPECT_EQ(rightUp.count(), 0);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::ShiftModifier, row2);
    ASSERT_EQ(rightUp.count(), 1);
    EXPECT_EQ(rightUp.at(0).at(0).toInt(), row2.x());
    EXPECT_EQ(rightUp.at(0).at(1).toInt(), row2.y());
    EXPECT_EQ(rightUp.at(0).at(2).toInt(), 1);
    EXPECT_EQ(toolkit_->currentRow(), 2);
    EXPECT_EQ(clicked.count(), 2) << "a right click is no click";
}

TEST_F(QtToolkitTest, UrlsReachTheBrowserViewAndTheDesktopByteForByte) {
    UrlRecorder desktop;
    const Text url = "http://127.0.0.1:1/query/index.php?m=&c=base_query&a=brand_detail&num=\xC9\xCC 7&type=3";
    const QByteArray encoded =
        "http://127.0.0.1:1/query/index.php?m=&c=base_query&a=brand_detail&num=%C9%CC%207&type=3";
    toolkit_->openUrlExternally(url);
    ASSERT_EQ(desktop.urls().size(), 1u);
    EXPECT_EQ(desktop.urls()[0].toEncoded(), encoded);

    toolkit_->navigateBrowser(url);
    EXPECT_EQ(window_->detailView()->url().toEncoded(), encoded);
}

TEST_F(QtToolkitTest, ProcessPendingEventsHandlesQueuedEventsOnTheUiThreadOnly) {
    bool ran = false;
    QMetaObject::invokeMethod(
        window_.get(), [&] { ran = true; }, Qt::QueuedConnection);
    std::thread([&] { QtToolkit::pumpPendingEvents(); }).join();
    EXPECT_FALSE(ran) << "a worker has no window events to handle";
    toolkit_->processPendingEvents();
    EXPECT_TRUE(ran);
}

}  // namespace

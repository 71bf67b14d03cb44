// The program's window against the bundled demo service, end to end.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "app/ApplicationShell.h"
#include "demo_fixture/DemoServiceProcess.h"

namespace {

TEST(DemoShell, FiftyHitsFillTheListAndARowOpensItsDetailPage) {
    // A port of 0 means the demo service did not start; startError() then carries the reason and
    // the assertion stops the test before any window is made.
    const DemoServiceProcess service;
    ASSERT_NE(service.port(), 0) << service.startError();
    ApplicationShell shell(service.host(), builtDetailViewModule());
    MainWindow& window = shell.window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The sample data holds 50 marks named "Ventriqox NNNN" in class 42.
    MessageBoxCatcher catcher(shell.toolkit());
    // Combo indexes run one below the class number, so index 41 selects class 42, the class the
    // sample marks are filed under.
    window.classCombo().setCurrentIndex(41);
    window.nameEdit().setText("ventriqox");
    QTest::mouseClick(&window.queryButton(), Qt::LeftButton);
    // The query runs on the shell's runner; the test lets the event loop turn for up to 30 seconds
    // until the runner reports it is idle.
    ASSERT_TRUE(waitUntil([&] { return !shell.runner().busy(); }, 30000));

    const QAbstractItemModel& rows = *window.resultList().model();
    ASSERT_EQ(rows.rowCount(), 50);
    for (int row = 0; row < 50; ++row) {
        SCOPED_TRACE(row);
        // Names are numbered from 1 and zero-padded to four digits: row 0 expects the number 0001
        // and row 49 expects 0050.
        EXPECT_EQ(rows.index(row, 1).data().toString(), QStringLiteral("Ventriqox %1").arg(row + 1, 4, 10, QChar('0')));
        EXPECT_FALSE(rows.index(row, 0).data().toString().isEmpty());
        EXPECT_FALSE(rows.index(row, 2).data().toString().isEmpty());
        EXPECT_EQ(rows.index(row, 3).data().toString(), "42");
    }
    // The catcher saw no message box, so the query ended without a warning or error shown to the
    // user.
    EXPECT_TRUE(catcher.messages().empty());
    EXPECT_FALSE(window.busyLabel().isVisible());

    // Dark pixels in the browser view: text it draws.
    const auto drawsText = [&] {
        // Every second pixel in each direction is sampled, and a grey level below 64 counts as
        // drawn text, so a blank page gives false.
        const QImage shown = window.detailView()->widget().grab().toImage();
        for (int y = 0; y < shown.height(); y += 2) {
            for (int x = 0; x < shown.width(); x += 2) {
                if (qGray(shown.pixel(x, y)) < 64) return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(drawsText()) << "nothing shown before the first page";
    // The spy is attached before the click so that the first page's loadFinished signal cannot
    // arrive before anyone is listening.
    QSignalSpy loaded(&window.detailView()->widget(), SIGNAL(loadFinished(bool)));
    ResultList& list = window.resultList();
    // Clicks the centre of the first cell of the third row, in viewport coordinates.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(rows.index(2, 0)).center());
    const QString number = rows.index(2, 0).data().toString();
    // The detail URL carries the clicked row's mark number in num and the chosen class 42 in type.
    EXPECT_EQ(
        window.detailView()->url().toString(),
        QString::fromStdString("http://" + service.host() + "/query/index.php?m=&c=base_query&a=brand_detail&num=") +
            number + "&type=42");
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
    // loadFinished(true) means the page loaded without error.
    EXPECT_TRUE(loaded.first().first().toBool());
    // The view draws the page (in software, as the window does): its text shows.
    EXPECT_TRUE(waitUntil(drawsText, 10000));
}

}  // namespace

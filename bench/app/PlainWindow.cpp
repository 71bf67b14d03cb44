// The anchor of start to window shown: a plain Qt Widgets window holding the
// program window's controls, placed, sized and styled the same, without the
// browser view. Prints "shown_ms: N" and exits once the first paint is on screen.
// window_start_bench.py runs it beside the program's window.

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QWidget>
#include <array>
#include <cstdio>

#include "ShownClock.h"

namespace {

// Qt tries these families in order and uses the first one installed, so the captions keep a CJK
// face on machines without the first; a pixel size keeps the height the same at any screen DPI.
QFont boldFont(int pixelHeight) {
    QFont font;
    font.setFamilies({QStringLiteral(u"微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK")});
    font.setPixelSize(pixelHeight);
    font.setBold(true);
    return font;
}

// The palette is copied from the label and only its window-text role is changed, so the other
// colours stay as they were.
void caption(QLabel& label, const QString& text, int pixelHeight) {
    label.setText(text);
    label.setFont(boldFont(pixelHeight));
    QPalette colours = label.palette();
    colours.setColor(QPalette::WindowText, Qt::red);
    label.setPalette(colours);
}

}  // namespace

int main(int argc, char** argv) {
    // With no --launched-at, this reads now before QApplication is built, so that construction
    // still counts in shown_ms.
    const auto launched = launchTime(argc, argv);
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QString::fromUtf8("Orvendi-Halvoran【专用版】"));
    window.setFixedSize(928, 631);
    QGroupBox searchGroup(&window);
    // A y of -3 lifts the group box's top frame just above the window's edge.
    searchGroup.setGeometry(2, -3, 926, 88);
    QLabel classCaption(&searchGroup);
    classCaption.setGeometry(400, 24, 72, 35);
    caption(classCaption, QString::fromUtf8("类别选择》"), 16);
    QLabel nameCaption(&searchGroup);
    nameCaption.setGeometry(24, 24, 72, 35);
    caption(nameCaption, QString::fromUtf8("商标查询》"), 16);
    QPushButton queryButton(QString::fromUtf8("查询"), &searchGroup);
    queryButton.setGeometry(776, 24, 94, 35);
    queryButton.setFont(boldFont(16));
    QComboBox classCombo(&searchGroup);
    classCombo.setGeometry(480, 24, 254, 35);
    classCombo.setFont(boldFont(19));
    // The 45 items are added first; the index of -1 that follows leaves none of them selected, so
    // the box starts blank.
    for (int i = 1; i <= 45; ++i) classCombo.addItem(QString::fromUtf8(" %1类 示例类别名称 ").arg(i));
    classCombo.setCurrentIndex(-1);
    QLineEdit nameEdit(QStringLiteral("Halvoran"), &searchGroup);
    nameEdit.setGeometry(112, 24, 270, 35);
    nameEdit.setFont(boldFont(19));

    QStatusBar statusBar(&window);
    statusBar.setSizeGripEnabled(false);
    // The bar is the font's line height plus 6, but never below 20: a 15-pixel line gives 21, a
    // 12-pixel one gives 20. It is pinned to the bottom of the fixed 631-pixel height.
    const int statusHeight = std::max(20, statusBar.fontMetrics().height() + 6);
    statusBar.setGeometry(0, 631 - statusHeight, 928, statusHeight);
    std::array<QLabel, 3> statusParts;
    const std::array<QString, 3> statusTexts = {QString::fromUtf8("Halvoran独家发布"),
                                                QString::fromUtf8("2026年1月5日"),
                                                QString::fromUtf8("商标查询及软件作者：halvoran@example.org")};
    // These are the right edges of the three parts. Each part starts where the one before it
    // ended, so they are 200, 200 and 500 wide, and the last 28 pixels stay empty.
    const std::array<int, 3> edges = {200, 400, 900};
    for (int part = 0, left = 0; part < 3; left = edges[part], ++part) {
        statusParts[part].setParent(&statusBar);
        statusParts[part].setGeometry(left, 0, edges[part] - left, statusHeight);
        statusParts[part].setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusParts[part].setText(statusTexts[part]);
    }

    // The table has no rows, so only the header line is painted.
    QStandardItemModel rows(0, 4);
    rows.setHorizontalHeaderLabels({QString::fromUtf8("商标号\t"), QString::fromUtf8("商标名称"),
                                    QString::fromUtf8("申请人"), QString::fromUtf8("商标类别")});
    QTableView resultList(&window);
    resultList.setModel(&rows);
    resultList.setGeometry(0, 80, 928, 264);
    resultList.setSelectionBehavior(QAbstractItemView::SelectRows);
    resultList.verticalHeader()->hide();
    const std::array<int, 4> widths = {120, 220, 220, 80};
    for (int column = 0; column < 4; ++column) resultList.setColumnWidth(column, widths[column]);

    // The busy label and the progress bar are built but hidden, so they cost construction but no
    // painting.
    QLabel busyLabel(&window);
    busyLabel.setGeometry(288, 272, 216, 32);
    caption(busyLabel, QString::fromUtf8("正在查询.....请稍后"), 19);
    busyLabel.hide();
    QProgressBar busyProgress(&window);
    busyProgress.setGeometry(192, 224, 368, 32);
    busyProgress.setTextVisible(false);
    busyProgress.hide();
    // With the focus and the selection set before showing, the first paint includes the caret and
    // the highlighted text.
    nameEdit.setFocus();
    nameEdit.selectAll();

    // This is set up before show(), so the filter sees the very first paint. The quit in the
    // callback makes exec return 0 after that one paint.
    const FirstPaint firstPaint(window, [&] {
        std::printf("shown_ms: %.2f\n", msSince(launched));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    window.show();
    return QApplication::exec();
}

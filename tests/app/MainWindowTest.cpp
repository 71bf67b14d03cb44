// The window as it opens: places, stacking, texts, looks, tab stops and the
// created handler's work.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>

#include "GuiTestSupport.h"
#include "app/ClassCatalogue.h"
#include "app/MainWindow.h"
#include "app/QtText.h"
#include "app/QtToolkit.h"
#include "text/CodePage.h"

namespace {

// Adds the window-created handler's work to the shared setup, so the class box and date are filled
// as they are at start.
class MainWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        onMainWindowCreated(*toolkit_);
    }

    // Looks up a descendant of the window by object name; null when no such widget exists.
    QWidget* control(const char* name) const { return window_->findChild<QWidget*>(QString::fromLatin1(name)); }
};

// True when the widget at the window point is the control or lies inside it.
bool controlAt(QWidget& window, QPoint point, const QWidget* control) {
    // childAt returns the deepest widget under the point; climbing its parents also accepts points
    // that land on an inner part such as a list viewport.
    for (const QWidget* widget = window.childAt(point); widget != nullptr; widget = widget->parentWidget()) {
        if (widget == control) {
            return true;
        }
    }
    return false;
}

TEST_F(MainWindowTest, IsAFixedCentredWindowWithoutMaximiseBox) {
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("Orvendi-Halvoran【专用版】"));
    EXPECT_EQ(window_->size(), QSize(928, 631));
    EXPECT_EQ(window_->minimumSize(), QSize(928, 631));
    EXPECT_EQ(window_->maximumSize(), QSize(928, 631));
    const Qt::WindowFlags flags = window_->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // For an available area of 1920 x 1080 at the origin, the expected position is ((1920 - 934) /
    // 2, (1080 - 662) / 2) = (493, 209).
    EXPECT_EQ(window_->pos(),
              QPoint(screen.x() + (screen.width() - 934) / 2, screen.y() + (screen.height() - 662) / 2));
}

TEST_F(MainWindowTest, BrowserViewLeavesTheWindowARasterSurface) {
    // Were the window an OpenGL surface, every repaint of a list row or of the busy
    // bar would recompose the whole window, which stalls the event loop where OpenGL
    // is rendered in software.
    ASSERT_NE(window_->windowHandle(), nullptr);
    EXPECT_EQ(window_->windowHandle()->surfaceType(), QSurface::RasterSurface);
}

// The browser engine takes longer to start than the rest of the window takes to
// appear, so the view comes right after the window's first paint, without anyone
// asking for it; the fixture's window has it, placed like the rest.
TEST(MainWindowStart, BrowserViewComesRightAfterTheFirstPaint) {
    MainWindow window(builtDetailViewModule());
    // Before the window is shown, there is neither a view nor a widget named detailBrowser.
    EXPECT_FALSE(window.hasDetailView());
    EXPECT_EQ(window.findChild<QWidget*>("detailBrowser"), nullptr);

    // Notes whether any paint event has reached the window; returning false lets every event go on
    // to the window.
    struct PaintWatch : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            painted = painted || event->type() == QEvent::Paint;
            return false;
        }
    } watch;
    window.installEventFilter(&watch);
    std::vector<bool> paintedWhenCreated;
    // Each emission records whether the window had been painted at that moment.
    QObject::connect(&window, &MainWindow::detailViewCreated, &window,
                     [&] { paintedWhenCreated.push_back(watch.painted); });

    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.hasDetailView(); }, 10000));
    // Exactly one view was created, and only after a paint.
    EXPECT_EQ(paintedWhenCreated, std::vector<bool>{true});
    QWidget* view = window.findChild<QWidget*>("detailBrowser");
    ASSERT_EQ(view, &window.detailView()->widget());
    EXPECT_TRUE(view->isVisible());
    // Asking for the view again makes no second one, so the signal count stays at one.
    window.detailView();
    EXPECT_EQ(paintedWhenCreated.size(), 1u) << "one view, made once";
}

// The warnings Qt's log receives while it lives.
class WarningLog {
  public:
    // Installs itself as Qt's message handler, keeps the previous handler for the destructor and
    // is reachable through the static pointer, since the handler is a plain function.
    WarningLog() : previous_(qInstallMessageHandler(&WarningLog::record)) { current_ = this; }
    ~WarningLog() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    // Only warnings containing this phrase count as reports of an unloadable module.
    QStringList unavailable() const { return warnings_.filter(QStringLiteral("The detail view is unavailable")); }

  private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Messages other than warnings are dropped.
        if (type == QtWarningMsg && current_ != nullptr) current_->warnings_.append(text);
    }
    static inline WarningLog* current_ = nullptr;
    QtMessageHandler previous_;
    QStringList warnings_;
};

// A module that cannot be loaded leaves the window whole, without the view, and
// says once why: the path and the loader's reason.
TEST(MainWindowStart, WithoutALoadableModuleTheWindowOpensWithoutTheViewAndSaysWhy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A file with a library's name but plain text content, so loading it fails.
    const QString notALibrary = folder.filePath(QStringLiteral("libbrowserview.so"));
    {
        QFile file(notALibrary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a shared object\n");
    }
    // A genuine Qt plugin that loads but is not a detail view module.
    const QString otherPlugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqminimal.so");
    ASSERT_TRUE(QFileInfo::exists(otherPlugin)) << otherPlugin.toStdString();
    struct Case {
        QString module;
        QString reason;
    };
    // Three failures with the reason each warning must give: a missing file, a file that will not
    // load, and a library of the wrong kind.
    const Case cases[] = {
        {folder.filePath(QStringLiteral("missing/libbrowserview.so")), QStringLiteral("does not exist")},
        {notALibrary, QStringLiteral("cannot load")},
        {otherPlugin, QStringLiteral("is not a detail view module")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.module.toStdString());
        // Each case has its own log, so warnings from one case do not count for the next.
        const WarningLog log;
        MainWindow window(test.module);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The attempt follows the first paint by itself.
        ASSERT_TRUE(waitUntil([&] { return !log.unavailable().isEmpty(); }, 10000));
        const QString warning = log.unavailable().join(u'\n');
        EXPECT_TRUE(warning.contains(test.module)) << warning.toStdString();
        EXPECT_TRUE(warning.contains(test.reason)) << warning.toStdString();
        EXPECT_EQ(window.detailView(), nullptr);
        EXPECT_FALSE(window.hasDetailView());
        EXPECT_EQ(window.findChild<QWidget*>("detailBrowser"), nullptr);
        // A single warning shows that the load was attempted only once.
        EXPECT_EQ(log.unavailable().size(), 1) << "tried once";
        EXPECT_TRUE(window.resultList().isVisible());
    }
}

// A control's object name, its parent's object name, its geometry in the parent's coordinates and
// whether it is shown.
struct Place {
    const char* name;
    const char* parent;
    QRect geometry;
    bool shown;
};

TEST_F(MainWindowTest, PlacesEveryControl) {
    // The busy controls start hidden; the browser reaches past both window edges and the search
    // group starts 3 px above the top edge.
    const Place places[] = {
        {"busyProgress", "MainWindow", {192, 224, 368, 32}, false},
        {"busyLabel", "MainWindow", {288, 272, 216, 32}, false},
        {"resultList", "MainWindow", {0, 80, 928, 264}, true},
        {"detailBrowser", "MainWindow", {-27, 307, 1020, 304}, true},
        {"searchGroup", "MainWindow", {2, -3, 926, 88}, true},
        {"classCaption", "searchGroup", {400, 24, 72, 35}, true},
        {"nameCaption", "searchGroup", {24, 24, 72, 35}, true},
        {"queryButton", "searchGroup", {776, 24, 94, 35}, true},
        {"classCombo", "searchGroup", {480, 24, 254, 35}, true},
        {"nameEdit", "searchGroup", {112, 24, 270, 35}, true},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        QWidget* widget = control(place.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), place.parent);
        EXPECT_EQ(widget->geometry(), place.geometry);
        EXPECT_EQ(widget->isVisible(), place.shown);
        EXPECT_TRUE(widget->isEnabled());
    }

    // The status bar lies along the bottom edge across the whole client width.
    const QRect status = window_->statusBar().geometry();
    EXPECT_TRUE(window_->statusBar().isVisible());
    EXPECT_EQ(status.left(), 0);
    EXPECT_EQ(status.width(), 928);
    // QRect::bottom() is inclusive, so the status bar ends on the last row when bottom() + 1
    // equals the height of 631.
    EXPECT_EQ(status.bottom() + 1, 631);
    EXPECT_GE(status.height(), 16);
    int left = 0;
    // Each part starts where the one before it ends: part 0 at x 0, part n at kStatusPartEdges[n -
    // 1].
    for (int part = 0; part < 3; ++part) {
        SCOPED_TRACE(part);
        const QLabel* label = window_->statusPart(part);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry().left(), left);
        left = MainWindow::kStatusPartEdges[part];
        EXPECT_EQ(label->geometry().right() + 1, left);
    }
    // Only parts 0 to 2 exist; indexes outside that range give null.
    EXPECT_EQ(window_->statusPart(3), nullptr);
    EXPECT_EQ(window_->statusPart(-1), nullptr);
}

TEST_F(MainWindowTest, StacksTheControlsInTheirOrder) {
    // The busy controls are shown because childAt skips hidden widgets.
    window_->busyProgress().show();
    window_->busyLabel().show();
    // The list covers the top 37 pixels of the browser view.
    EXPECT_TRUE(controlAt(*window_, {100, 320}, &window_->resultList()));
    EXPECT_TRUE(controlAt(*window_, {100, 350}, &window_->detailView()->widget()));
    // The busy indicator lies over the list.
    EXPECT_TRUE(controlAt(*window_, {300, 240}, &window_->busyProgress()));
    EXPECT_TRUE(controlAt(*window_, {300, 288}, &window_->busyLabel()));
    // The list lies over the lower edge of the search group, the status bar over the browser view.
    EXPECT_TRUE(controlAt(*window_, {10, 83}, &window_->resultList()));
    // Near the bottom edge, the point belongs to the status bar.
    EXPECT_TRUE(controlAt(*window_, {100, 625}, &window_->statusBar()));
}

TEST_F(MainWindowTest, ShowsTheTextsAndLooks) {
    EXPECT_EQ(window_->nameEdit().text(), "Halvoran");
    EXPECT_EQ(window_->queryButton().text(), QString::fromUtf8("查询"));
    EXPECT_EQ(window_->busyLabel().text(), QString::fromUtf8("正在查询.....请稍后"));
    auto* classCaption = window_->findChild<QLabel*>("classCaption");
    auto* nameCaption = window_->findChild<QLabel*>("nameCaption");
    ASSERT_NE(classCaption, nullptr);
    ASSERT_NE(nameCaption, nullptr);
    EXPECT_EQ(classCaption->text(), QString::fromUtf8("类别选择》"));
    EXPECT_EQ(nameCaption->text(), QString::fromUtf8("商标查询》"));
    EXPECT_TRUE(window_->findChild<QGroupBox*>("searchGroup")->title().isEmpty());

    struct Look {
        QWidget* widget;
        int pixelHeight;
    };
    // Captions and the button use 16 px type; the busy label, combo and edit use 19 px.
    const Look looks[] = {{classCaption, 16},
                          {nameCaption, 16},
                          {&window_->queryButton(), 16},
                          {&window_->busyLabel(), 19},
                          {&window_->classCombo(), 19},
                          {&window_->nameEdit(), 19}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.widget->objectName().toStdString());
        EXPECT_TRUE(look.widget->font().bold());
        EXPECT_EQ(look.widget->font().pixelSize(), look.pixelHeight);
        EXPECT_TRUE(look.widget->font().families().contains(QString::fromUtf8("微软雅黑")));
    }
    for (const QLabel* label : {classCaption, nameCaption, &window_->busyLabel()}) {
        // All three labels draw their text in pure red on the parent's ground, since none fills
        // its background.
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        EXPECT_FALSE(label->wordWrap());
        EXPECT_FALSE(label->autoFillBackground());
    }
    EXPECT_EQ(window_->classCombo().palette().color(QPalette::Text), QColor(0, 96, 192));
    EXPECT_EQ(window_->nameEdit().palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(window_->nameEdit().palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_FALSE(window_->classCombo().isEditable());

    const QProgressBar& bar = window_->busyProgress();
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(bar.orientation(), Qt::Horizontal);
    EXPECT_FALSE(bar.isTextVisible());

    EXPECT_EQ(window_->statusPart(0)->text(), QString::fromUtf8("Halvoran独家发布"));
    EXPECT_TRUE(window_->statusPart(2)->text().startsWith(QString::fromUtf8("商标查询及软件作者：")));
    EXPECT_FALSE(window_->statusBar().isSizeGripEnabled());
}

TEST_F(MainWindowTest, ListsInReportViewWithFourColumns) {
    const ResultList& list = window_->resultList();
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(list.showGrid());
    EXPECT_FALSE(list.isSortingEnabled());
    EXPECT_FALSE(list.verticalHeader()->isVisible());
    EXPECT_TRUE(list.horizontalHeader()->isVisible());
    EXPECT_TRUE(list.horizontalHeader()->sectionsClickable());

    // The first title ends in a tab character, and the comparison includes it.
    const char* titles[] = {"商标号\t", "商标名称", "申请人", "商标类别"};
    const int widths[] = {120, 220, 220, 80};
    ASSERT_EQ(list.model()->columnCount(), 4);
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(list.model()->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(titles[column]));
        EXPECT_EQ(list.columnWidth(column), widths[column]);
    }
    // The list starts empty until a query fills it.
    EXPECT_EQ(list.model()->rowCount(), 0);
    // The selection is drawn only while the list has the focus.
    EXPECT_EQ(list.palette().color(QPalette::Inactive, QPalette::Highlight),
              list.palette().color(QPalette::Inactive, QPalette::Base));
}

TEST_F(MainWindowTest, TabStopsAreTheListBrowserButtonComboAndEdit) {
    const char* tabStops[] = {"resultList", "detailBrowser", "queryButton", "classCombo", "nameEdit"};
    const char* others[] = {"busyProgress", "busyLabel", "statusBar", "searchGroup", "classCaption", "nameCaption"};
    for (const char* name : tabStops) {
        // Only the TabFocus bit is tested, so controls that also take click focus still pass.
        EXPECT_TRUE(control(name)->focusPolicy() & Qt::TabFocus) << name;
    }
    for (const char* name : others) {
        EXPECT_FALSE(control(name)->focusPolicy() & Qt::TabFocus) << name;
    }
    // Following the focus chain from the list meets the tab stops in their order.
    std::vector<QString> order;
    QWidget* widget = &window_->resultList();
    // The focus chain is circular; the 200-step bound ends the walk if some tab stop never
    // appears, and each name is recorded only the first time it is met.
    for (int step = 0; step < 200 && order.size() < 5; ++step, widget = widget->nextInFocusChain()) {
        for (const char* name : tabStops) {
            if (widget->objectName() == name &&
                std::find(order.begin(), order.end(), QString::fromLatin1(name)) == order.end()) {
                order.push_back(QString::fromLatin1(name));
            }
        }
    }
    ASSERT_EQ(order.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(order[i], tabStops[i]);
    }
}

TEST_F(MainWindowTest, CreatedHandlerFillsTheClassBoxAndTheDate) {
    const QComboBox& combo = window_->classCombo();
    ASSERT_EQ(combo.count(), 45);
    // No class is selected at start, and the toolkit reports the same -1.
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(toolkit_->selectedClassIndex(), -1);
    for (int i = 0; i < 45; ++i) {
        // Each item's text is the catalogue entry converted to QString.
        EXPECT_EQ(combo.itemText(i), toQString(classCatalogue()[i])) << i;
    }
    EXPECT_EQ(combo.itemText(0), QString::fromUtf8(" 1类 化工原料肥料"));
    const QDate today = QDate::currentDate();
    // The date is written as year, month and day without zero padding, so month 3 appears as 3,
    // not 03.
    EXPECT_EQ(window_->statusPart(1)->text(),
              QString::fromUtf8("%1年%2月%3日").arg(today.year()).arg(today.month()).arg(today.day()));
}

}  // namespace

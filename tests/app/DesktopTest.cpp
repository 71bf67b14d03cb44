// The window on a desktop: the class box's open list and type-ahead, the first
// focus and position, the light colours under a dark theme, Qt's Chinese texts
// and the names and icon the desktop knows the program by.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "GuiTestSupport.h"
#include "app/ClassCatalogue.h"
#include "app/DesktopSetup.h"
#include "buildinfo/DesktopEntry.h"
#include "testsupport/TempDir.h"

namespace {

// Runs the window-created handler after the shared setup, so the class box holds its 45 classes
// before each test starts.
class DesktopTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        onMainWindowCreated(*toolkit_);
    }
};

// WCAG relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    // Linearises one sRGB channel given in 0..1; for example, 0.5 maps to ((0.5 + 0.055) /
    // 1.055)^2.4 ≈ 0.214.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // Green weighs most; white yields 1 and black yields 0.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 terms keep black from dividing by zero: white on black gives (1 + 0.05) / (0 +
    // 0.05) = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Scans every pixel for an exact match of the opaque RGB value, so an anti-aliased shade near the
// colour does not count.
bool hasPixel(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(DesktopTest, OpenClassListIsTheFixedHeightScrollsAndShowsItemsInBlue) {
    ClassCombo& combo = window_->classCombo();
    combo.showPopup();
    QAbstractItemView* list = combo.view();
    QWidget* popup = list->window();
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }, 5000));
    ASSERT_NE(popup, window_.get());

    // The closed box and its open list together take the class combo's fixed open height.
    EXPECT_EQ(combo.height() + popup->height(), ClassCombo::kOpenHeight);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    const int rowHeight = list->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    // Counts only rows that fit whole; the bounds accept anything from 3 rows up to 44, so the
    // list is neither tiny nor tall enough to show all 45 without scrolling.
    const int fullyShown = list->viewport()->height() / rowHeight;
    EXPECT_GE(fullyShown, 3);
    EXPECT_LT(fullyShown, 45);
    // The list fills its height: it does not stop at a fixed item count.
    EXPECT_LT(list->viewport()->height() - fullyShown * rowHeight, rowHeight);

    const QImage shown = list->viewport()->grab().toImage();
    // The colour is the class combo's text colour, so item text is drawn in it.
    EXPECT_TRUE(hasPixel(shown, QColor(0, 96, 192)));
    // Scrolling reaches the last class.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // Index 44 is the 45th and last class.
    EXPECT_TRUE(list->visualRect(list->model()->index(44, 0)).intersects(list->viewport()->rect()));
    combo.hidePopup();
}

TEST_F(DesktopTest, TypedClassNumbersSelectTheClass) {
    ClassCombo& combo = window_->classCombo();
    // The combo reads time from this fake clock, so the gap between key presses is set by the test
    // instead of by the wall clock.
    std::chrono::milliseconds now(50000);
    combo.setClock([&now] { return now; });
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    combo.setFocus();
    ASSERT_TRUE(waitUntil([&] { return combo.hasFocus(); }, 5000));

    QTest::keyClick(&combo, Qt::Key_3);
    // Digit 3 selects class 3 at index 2; the 5 that follows within 100 ms extends the number to
    // 35, which is index 34.
    EXPECT_EQ(combo.currentIndex(), 2);
    now += std::chrono::milliseconds(100);
    QTest::keyClick(&combo, Qt::Key_5);
    EXPECT_EQ(combo.currentIndex(), 34);

    // After a pause the next digit starts a new number.
    now += std::chrono::milliseconds(QApplication::keyboardInputInterval() + 1);
    QTest::keyClick(&combo, Qt::Key_5);
    // Once more than the keyboard input interval has passed, the 5 starts a new number, so class 5
    // at index 4 is selected.
    EXPECT_EQ(combo.currentIndex(), 4);
    now += std::chrono::milliseconds(QApplication::keyboardInputInterval() + 1);
    QTest::keyClick(&combo, Qt::Key_0);
    // A lone 0 names no class, so the selection stays where it was.
    EXPECT_EQ(combo.currentIndex(), 4);

    // Other keys keep their ordinary meaning.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentIndex(), 5);
    EXPECT_EQ(combo.currentText(), QString::fromUtf8(" 6类 金属小五金具 "));
}

TEST_F(DesktopTest, KeyboardFocusStartsInTheNameBoxWithTheNameSelected) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &window_->nameEdit(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    // The whole default text of the name box is selected, so typing replaces it.
    EXPECT_EQ(window_->nameEdit().selectedText(), "Halvoran");
}

// Also run on a 1024 x 600 screen, where the window does not fit
// (TRADEMARK_TEST_SCREEN names the screen that run expects).
TEST_F(DesktopTest, FirstPositionKeepsTheSearchBarOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // When the variable is set, the run checks that it really has the screen it expects, so a run
    // on the wrong screen fails here instead of passing on the fitting branch.
    if (const QString expected = qEnvironmentVariable("TRADEMARK_TEST_SCREEN"); !expected.isEmpty()) {
        ASSERT_EQ(QStringLiteral("%1x%2").arg(area.width()).arg(area.height()), expected);
    }
    const QPoint at = window_->pos();
    // The first position comes only from MainWindow::firstPosition, given the available area and
    // the outer window size.
    EXPECT_EQ(at, MainWindow::firstPosition(area, {MainWindow::kOuterWidth, MainWindow::kOuterHeight}));
    // Even when the window is larger than the screen, the centre of the search group lies on the
    // screen.
    EXPECT_TRUE(area.contains(window_->mapToGlobal(window_->findChild<QWidget*>("searchGroup")->geometry().center())));
    EXPECT_GE(at.x(), area.left());
    EXPECT_GE(at.y(), area.top());
    // The whole frame is required on screen only when the outer size fits the available area.
    if (area.width() >= MainWindow::kOuterWidth && area.height() >= MainWindow::kOuterHeight) {
        EXPECT_TRUE(area.contains(QRect(at, QSize(MainWindow::kOuterWidth, MainWindow::kOuterHeight))));
    }
}

// A dark desktop palette does not reach the window: its fixed red and blue texts
// stay on light ground.
TEST(DesktopColours, WindowKeepsItsLightColoursUnderADarkPalette) {
    // The palette is saved so that it can be restored for the tests that follow in this process.
    const QPalette before = QApplication::palette();
    // Light text on dark grounds across the palette roles, as a dark desktop theme supplies them.
    QPalette dark(QColor(220, 220, 220), QColor(53, 53, 53), QColor(90, 90, 90), QColor(20, 20, 20), QColor(40, 40, 40),
                  QColor(230, 230, 230), Qt::white, QColor(35, 35, 35), QColor(45, 45, 45));
    QApplication::setPalette(dark);
    {
        // The window is scoped so that it is destroyed before the application palette is restored.
        MainWindow window(builtDetailViewModule());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage shown = window.grab().toImage();
        // Plain window ground in the search bar, left of the name caption.
        EXPECT_GT(luminance(shown.pixelColor(12, 40)), 0.7);

        QComboBox& combo = window.classCombo();
        const QColor comboGround = combo.palette().color(QPalette::Base);
        EXPECT_GT(luminance(comboGround), 0.7);
        // 4.5 is the WCAG contrast ratio asked of normal text; the captions and busy label below
        // are held to 3.0.
        EXPECT_GE(contrast(combo.palette().color(QPalette::Text), comboGround), 4.5);
        auto* caption = window.findChild<QLabel*>("classCaption");
        ASSERT_NE(caption, nullptr);
        EXPECT_GE(contrast(caption->palette().color(QPalette::WindowText), caption->palette().color(QPalette::Window)),
                  3.0);
        EXPECT_GE(contrast(window.busyLabel().palette().color(QPalette::WindowText),
                           window.resultList().palette().color(QPalette::Base)),
                  3.0);
        // The closed box is drawn light as well.
        const QImage box = combo.grab().toImage();
        // Samples three pixels below the top edge, midway across the closed combo.
        EXPECT_GT(luminance(box.pixelColor(box.width() / 2, 3)), 0.6);
    }
    QApplication::setPalette(before);
}

TEST(DesktopTexts, QtsOwnTextsAreChineseWhileTheTranslationsAreInstalled) {
    const auto okText = [] {
        QMessageBox box(QMessageBox::Critical, "caption", "text", QMessageBox::Ok);
        return box.button(QMessageBox::Ok)->text();
    };
    {
        // While the texts object lives, two translation catalogues are installed and Qt's standard
        // buttons show Chinese text.
        const ChineseQtTexts texts;
        EXPECT_EQ(texts.catalogueCount(), 2);
        EXPECT_EQ(okText(), QString::fromUtf8("确定"));
        MainWindow window(builtDetailViewModule());
        ASSERT_NE(window.detailView(), nullptr);
        // The detail view's widget is a QWebEngineView, whose page actions take their texts from
        // the installed translations.
        auto* view = qobject_cast<QWebEngineView*>(&window.detailView()->widget());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->pageAction(QWebEnginePage::Back)->text(), QString::fromUtf8("后退"));
        EXPECT_EQ(view->pageAction(QWebEnginePage::Copy)->text(), QString::fromUtf8("复制"));
        // The web profile asks servers for Chinese pages first.
        EXPECT_TRUE(view->page()->profile()->httpAcceptLanguage().startsWith("zh-CN"));
    }
    // The translations are gone with the object; resetting the default locale to C brings back the
    // English button text.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(okText(), "OK");
}

TEST(DesktopIdentity, NamesTheEntryAndTheWindowClassAndSetsTheIcon) {
    setDesktopIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), kDesktopFileName);
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), kWindowClass);
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // The application icon yields a pixmap of exactly each requested size.
    for (const int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size));
    }
    // A window shows the application's icon.
    MainWindow window(builtDetailViewModule());
    // Equal cache keys show that the window uses the very icon the application carries.
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());

    // The installed theme's icon takes its place where the theme has one.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    // With no installed theme holding the program's icon, useThemeIcon keeps the built-in one.
    useThemeIcon();
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), icon.cacheKey()) << "no theme has it";
    const TempDir themes;
    const std::filesystem::path theme = themes.path() / "probe";
    std::filesystem::create_directories(theme / "48x48" / "apps");
    // A minimal icon theme with a single fixed 48 px folder of application icons.
    std::ofstream(theme / "index.theme") << "[Icon Theme]\nName=probe\nDirectories=48x48/apps\n\n"
                                            "[48x48/apps]\nSize=48\nType=Fixed\n";
    QIcon::setThemeSearchPaths({QString::fromStdString(themes.path().string())});
    QIcon::setThemeName("probe");
    // The built-in 48 px icon, saved under the desktop file name, is what the probe theme offers
    // for the program.
    ASSERT_TRUE(QPixmap(QStringLiteral(":/icons/48.png"))
                    .save(QString::fromStdString(
                        (theme / "48x48" / "apps" / (std::string(kDesktopFileName) + ".png")).string())));
    useThemeIcon();
    // Now that a theme holds the icon, the application icon is replaced by a themed one named
    // after the desktop file.
    EXPECT_NE(QApplication::windowIcon().cacheKey(), icon.cacheKey());
    EXPECT_EQ(QApplication::windowIcon().name().toStdString(), kDesktopFileName);
    // A window made earlier follows the application's new icon.
    EXPECT_EQ(window.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    // Theme name, search paths and icon are put back for the tests that follow.
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
    QApplication::setWindowIcon(icon);
}

}  // namespace

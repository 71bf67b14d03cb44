#pragma once
// The program's only window: search bar, result list, detail browser view, busy
// indicator and status bar. Each control's objectName is its role name. The
// window and its controls belong to the UI thread; a worker reaches them only
// through QtToolkit.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <array>
#include <memory>

#include "app/ClassCombo.h"
#include "app/ResultList.h"

class MainWindow final : public QWidget {
    Q_OBJECT

  public:
    // Client area of the fixed window; with the platform's fixed border the outer
    // size is 934 x 662.
    static constexpr int kClientWidth = 928;
    static constexpr int kClientHeight = 631;
    static constexpr int kOuterWidth = 934;
    static constexpr int kOuterHeight = 662;
    // Right edges of the status-bar parts.
    static constexpr std::array<int, 3> kStatusPartEdges = {200, 400, 900};

    // Builds every control in the window's own light colours, whatever the desktop's
    // theme; the keyboard focus goes to nameEdit. The window opens centred on the
    // primary screen, moved onto its available area where it would stick out.
    // Nothing is shown yet.
    //
    // The browser view is the one costly control: its browser engine takes longer to
    // start than the rest of the window takes to appear. So it comes right after the
    // window's first paint, into its place in the window, or earlier when someone asks
    // for it (detailBrowser, browserProfile).
    MainWindow();
    ~MainWindow() override;

    // Where a window with the given outer (frame) size goes on a screen's available
    // area: centred, but never past the area's edges; a window larger than the area
    // keeps its top-left corner (title bar and search bar) on it.
    static QPoint firstPosition(const QRect& available, const QSize& frame);

    ResultList& resultList() { return resultList_; }
    QProgressBar& busyProgress() { return busyProgress_; }
    QLabel& busyLabel() { return busyLabel_; }
    QStatusBar& statusBar() { return statusBar_; }
    // The browser view and its profile, created first if they do not exist yet. UI
    // thread only.
    QWebEngineView& detailBrowser() { return browser().view; }
    QWebEngineProfile& browserProfile() { return browser().profile; }
    bool hasDetailBrowser() const { return browser_ != nullptr; }
    ClassCombo& classCombo() { return classCombo_; }
    QLineEdit& nameEdit() { return nameEdit_; }
    QPushButton& queryButton() { return queryButton_; }
    // Status-bar part 0, 1 or 2; null for any other index.
    QLabel* statusPart(int part);

  signals:
    // The window is closing; nothing can refuse it.
    void closed();

    // The browser view exists now; each later call of detailBrowser returns it.
    void detailBrowserCreated();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Settles how the browser view draws before the view exists; see MainWindow.cpp.
    struct BrowserDrawing {
        BrowserDrawing();
    };

    // The view, its page and the profile the page belongs to; they go in the reverse
    // order.
    struct DetailBrowser {
        explicit DetailBrowser(QWidget* window);
        QWebEngineProfile profile;
        QWebEnginePage page;
        QWebEngineView view;
    };

    DetailBrowser& browser();

    [[no_unique_address]] BrowserDrawing browserDrawing_;
    // Declared from the bottom of the stacking order to its top: a control created
    // later lies above the ones created before it. The browser view, created later,
    // goes into its place between searchGroup and statusBar.
    QGroupBox searchGroup_;
    QLabel classCaption_;
    QLabel nameCaption_;
    QPushButton queryButton_;
    ClassCombo classCombo_;
    QLineEdit nameEdit_;
    QStatusBar statusBar_;
    std::array<QLabel, 3> statusParts_;
    ResultList resultList_;
    QLabel busyLabel_;
    QProgressBar busyProgress_;
    std::unique_ptr<DetailBrowser> browser_;
    bool browserQueued_ = false;
};

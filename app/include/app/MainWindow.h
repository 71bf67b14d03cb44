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
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

#include "app/ClassCombo.h"
#include "app/DetailView.h"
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
    // The browser view (detailBrowser) is the one costly control: its browser engine
    // takes longer to load and start than the rest of the window takes to appear. So
    // it comes from the module at detailViewModule (programDetailViewModule() for the
    // program) right after the window's first paint, into its place in the window, or
    // earlier when someone asks for it (detailView). A module that cannot be loaded
    // leaves the window without the view; the reason goes to the log (stderr).
    explicit MainWindow(QString detailViewModule);
    ~MainWindow() override;

    // Where a window with the given outer (frame) size goes on a screen's available
    // area: centred, but never past the area's edges; a window larger than the area
    // keeps its top-left corner (title bar and search bar) on it.
    static QPoint firstPosition(const QRect& available, const QSize& frame);

    ResultList& resultList() { return resultList_; }
    QProgressBar& busyProgress() { return busyProgress_; }
    QLabel& busyLabel() { return busyLabel_; }
    QStatusBar& statusBar() { return statusBar_; }
    // The browser view, loaded and made first if that has not been tried yet; null
    // when its module cannot be loaded. UI thread only.
    DetailView* detailView();
    bool hasDetailView() const { return detailView_ != nullptr; }
    ClassCombo& classCombo() { return classCombo_; }
    QLineEdit& nameEdit() { return nameEdit_; }
    QPushButton& queryButton() { return queryButton_; }
    // Status-bar part 0, 1 or 2; null for any other index.
    QLabel* statusPart(int part);

  signals:
    // The window is closing; nothing can refuse it.
    void closed();

    // The window's first frame is painted; raised once, before the browser view is
    // made.
    void firstPainted();

    // The browser view exists now; each later call of detailView returns it.
    void detailViewCreated();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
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
    QString detailViewModule_;
    // Its widget is a child of the window; declared last, it goes first.
    std::unique_ptr<DetailView> detailView_;
    bool detailViewTried_ = false;
    bool painted_ = false;
};

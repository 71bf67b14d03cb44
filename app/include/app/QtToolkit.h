#pragma once
// The toolkit operations on the Qt main window.
//
// Every operation may be called from any thread. On the UI thread it acts at once.
// From another thread the UI thread carries it out: a write (an operation that
// returns nothing, other than showMessage and waitForWrites) is queued and the
// caller goes on; a read, showMessage and waitForWrites wait. The queue keeps each
// thread's order, so a read sees every earlier write of its thread. A wait gives up
// as soon as the work the caller is doing is cancelled (CancelToken::current() of
// the calling thread): the operation then returns an empty result (-1 for a row or
// an index, 0, an empty text) and, if it had not run yet, never runs; a queued
// write of cancelled work is dropped when the UI thread comes to it.
//
// A worker's run (a thread with a current CancelToken) knows appendRow's index
// without waiting: after its first appendRow asks the UI thread, the toolkit
// counts the run's own appends and deletions. That holds because nothing else
// changes the rows while the run is not cancelled (an emptying of the list by the
// UI thread must cancel the running work first).

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/BrowserCookies.h"
#include "app/MainWindow.h"
#include "app/UiCallQueue.h"
#include "toolkit/Toolkit.h"

class QMessageBox;

class QtToolkit final : public Toolkit {
  public:
    // Built on the UI thread; the window outlives the toolkit.
    explicit QtToolkit(MainWindow& window);
    // On the UI thread. Calls of other threads still waiting give up (as if their
    // work were cancelled), boxes opened for them close, and the workers started
    // here are joined: their routines must end once their toolkit calls give up.
    ~QtToolkit() override;
    QtToolkit(const QtToolkit&) = delete;
    QtToolkit& operator=(const QtToolkit&) = delete;

    void clearRows() override;
    int appendRow() override;
    void deleteRow(int row) override;
    void setCell(int row, int column, const Text& text) override;
    Text cellText(int row, int column) override;
    int currentRow() override;
    void setCurrentRow(int row) override;

    void setVisible(Control control, bool visible) override;
    // Stores the value limited to 0..kMaxProgressPosition; the bar shows it limited to 0..100.
    void setProgressPosition(int position) override;
    int progressPosition() override;

    void addClassItem(const Text& label) override;
    int selectedClassIndex() override;
    Text nameText() override;
    void setStatusText(int part, const Text& text) override;

    // The URL's bytes outside the URL-safe set go percent-encoded byte for byte.
    // Before the view loads it, the cookie store's cookies for the URL's host are
    // handed to the view; from the first navigation on, the view's cookies go back
    // to the store. A window without the view (its module could not be loaded)
    // opens the page in the desktop's browser instead.
    void navigateBrowser(const Text& url) override;
    void openUrlExternally(const Text& url) override;
    void waitForWrites() override;

    // On the UI thread a modal box. From another thread a non-modal box that the UI
    // thread shows, so the window stays usable; the caller waits until it is closed,
    // or until its work is cancelled, which closes the box.
    void showMessage(const Text& text, int icon = kErrorIcon) override;

    // A new thread runs the routine. The toolkit owns it: a worker that has ended
    // is joined when the next one starts, the rest when the toolkit goes.
    void startWorker(std::function<void()> routine) override;
    // On the UI thread: handles the events already queued. Other threads have no
    // window events, so for them it does nothing.
    void processPendingEvents() override;

    // What the text module's pending-events hook calls: processPendingEvents for the
    // calling thread.
    static void pumpPendingEvents();

    // Seams for tests, set on the UI thread before any worker calls.
    // Called on the UI thread with every message box once it is on screen (the
    // modal box of the UI thread from within its own event loop); the hook may
    // answer it, e.g. by pressing its OK button.
    void setMessageBoxHook(std::function<void(QMessageBox&)> hook) { messageBoxHook_ = std::move(hook); }
    // Called on a worker each time one of its calls waits for the UI thread.
    void setCallQueuedHook(std::function<void()> hook) { calls_.setAfterEachQueued(std::move(hook)); }
    UiCallQueue& callQueue() { return calls_; }

  private:
    struct BoxWait;

    // The calling worker's count of the list's rows for its current run, -1 while
    // unknown; null on the UI thread and for a thread without a run.
    int* workerRows() const;
    void holdRepaints();
    void releaseRepaints();
    void openWorkerBox(const Text& text, int icon, const std::shared_ptr<BoxWait>& wait);

    MainWindow& window_;
    // Tells the toolkits a worker has counted rows for apart.
    const std::uint64_t serial_;
    // Carries the operations of other threads over to the UI thread.
    UiCallQueue calls_;
    // Made with the first navigation: the view receives no cookie before it, and
    // the view's profile need not exist before it either. UI thread only.
    std::optional<BrowserCookies> browserCookies_;
    std::atomic<int> storedPosition_{0};
    std::atomic<int> shownPosition_{0};
    // Worker calls come in bursts (the busy animation, the rows of a reply). Painting
    // after each one would make every call wait for the display server, so while a
    // burst lasts the controls it touches repaint at most once a frame. UI thread only.
    QTimer repaintFrame_;
    bool repaintsHeld_ = false;
    // Boxes opened for other threads and still open; UI thread only.
    std::vector<std::unique_ptr<QMessageBox>> workerBoxes_;
    std::function<void(QMessageBox&)> messageBoxHook_;

    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::mutex workersMutex_;
    std::vector<Worker> workers_;
};

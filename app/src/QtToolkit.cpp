#include "app/QtToolkit.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stop_token>
#include <thread>

#include "app/QtText.h"
#include "cancel/CancelToken.h"
#include "text/CodePage.h"

namespace {

// Longest time a control touched by a worker goes without repainting.
constexpr int kRepaintFrameMs = 16;

// The list's row count as a worker's run has left it, so that the run's appendRow
// need not wait for the UI thread to learn its index. While a run is not cancelled
// only its worker changes the rows: the UI thread empties the list only for a new
// query or a synchronous run, and each cancels the running one first, and the user
// adds and deletes no rows. Once its run is cancelled a worker's calls are dropped
// and its count no longer matters.
struct WorkerRows {
    std::uint64_t toolkit = 0;  // serial of the toolkit counted for
    std::stop_token run;        // the run's stop state: its identity, never reused
    int rows = -1;              // -1 until the first appendRow has asked the UI thread
};

thread_local WorkerRows tWorkerRows;

std::atomic<std::uint64_t> gToolkitSerials{0};

QMessageBox::Icon boxIcon(int icon) {
    switch (icon) {
        case 32:
            return QMessageBox::Question;
        case 48:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::Critical;
    }
}

const QString& messageCaption() {
    static const QString caption = toQString(utf8ToGbk("信息："));
    return caption;
}

}  // namespace

struct QtToolkit::BoxWait {
    Handshake handshake;
    QPointer<QMessageBox> box;  // UI thread only
};

QtToolkit::QtToolkit(MainWindow& window) : window_(window), serial_(++gToolkitSerials) {
    repaintFrame_.setSingleShot(true);
    repaintFrame_.setInterval(kRepaintFrameMs);
    QObject::connect(&repaintFrame_, &QTimer::timeout, &calls_, [this] { releaseRepaints(); });
    calls_.setBeforeEachCall([this] { holdRepaints(); });
}

QtToolkit::~QtToolkit() {
    calls_.close();
    // Closing a box finishes its wait; the boxes go with this scope.
    const std::vector<std::unique_ptr<QMessageBox>> boxes = std::move(workerBoxes_);
    workerBoxes_.clear();
    for (const auto& box : boxes) {
        box->close();
    }
    std::vector<Worker> workers;
    {
        const std::lock_guard lock(workersMutex_);
        workers.swap(workers_);
    }
    workers.clear();  // joins
    releaseRepaints();
}

void QtToolkit::holdRepaints() {
    if (repaintsHeld_) {
        return;
    }
    repaintsHeld_ = true;
    window_.resultList().holdRepaints(true);
    window_.busyProgress().setUpdatesEnabled(false);
    window_.busyLabel().setUpdatesEnabled(false);
    repaintFrame_.start();
}

void QtToolkit::releaseRepaints() {
    if (!repaintsHeld_) {
        return;
    }
    repaintsHeld_ = false;
    // Enabling updates again repaints each control once.
    window_.resultList().holdRepaints(false);
    window_.busyProgress().setUpdatesEnabled(true);
    window_.busyLabel().setUpdatesEnabled(true);
}

int* QtToolkit::workerRows() const {
    const CancelToken* run = CancelToken::current();
    if (run == nullptr || calls_.isUiThread()) {
        return nullptr;
    }
    WorkerRows& counted = tWorkerRows;
    std::stop_token stop = run->stopToken();
    if (counted.toolkit != serial_ || counted.run != stop) {
        counted = {serial_, std::move(stop), -1};
    }
    return &counted.rows;
}

void QtToolkit::clearRows() {
    if (int* rows = workerRows()) {
        *rows = 0;
    }
    calls_.write([this] { window_.resultList().rows().clearRows(); });
}

int QtToolkit::appendRow() {
    const auto append = [this] { return window_.resultList().rows().appendRow(); };
    int* rows = workerRows();
    if (rows == nullptr || CancelToken::current()->cancelled()) {
        return calls_.call(append, -1);
    }
    if (*rows < 0) {
        const int row = calls_.call(append, -1);
        if (row >= 0) {
            *rows = row + 1;
        }
        return row;
    }
    calls_.write(append);
    return (*rows)++;
}

void QtToolkit::deleteRow(int row) {
    if (int* rows = workerRows(); rows != nullptr && *rows >= 0 && row >= 0 && row < *rows) {
        --*rows;
    }
    calls_.write([this, row] { window_.resultList().deleteRow(row); });
}

void QtToolkit::setCell(int row, int column, const Text& text) {
    calls_.write([this, row, column, text] { window_.resultList().rows().setCell(row, column, text); });
}

Text QtToolkit::cellText(int row, int column) {
    return calls_.call([this, row, column] { return window_.resultList().rows().cellText(row, column); }, Text{});
}

int QtToolkit::currentRow() {
    return calls_.call([this] { return window_.resultList().currentRow(); }, -1);
}

void QtToolkit::setCurrentRow(int row) {
    calls_.write([this, row] { window_.resultList().setCurrentRow(row); });
}

void QtToolkit::setVisible(Control control, bool visible) {
    calls_.write([this, control, visible] {
        QWidget& widget = control == Control::busyLabel ? static_cast<QWidget&>(window_.busyLabel())
                                                        : static_cast<QWidget&>(window_.busyProgress());
        widget.setVisible(visible);
    });
}

void QtToolkit::setProgressPosition(int position) {
    const int stored = std::clamp(position, 0, kMaxProgressPosition);
    storedPosition_.store(stored);
    // The stored value is the toolkit's own; the UI thread is needed only when what
    // the bar shows changes.
    const int shown = std::clamp(stored, 0, 100);
    if (shownPosition_.exchange(shown) == shown) {
        return;
    }
    calls_.write([this, shown] { window_.busyProgress().setValue(shown); },
                 // What the bar shows is unknown then: the next write goes to it.
                 [this] { shownPosition_.store(-1); });
}

void QtToolkit::waitForWrites() {
    // The writes are done: the list shows them now rather than a frame later.
    calls_.call(
        [this] {
            releaseRepaints();
            return true;
        },
        false);
}

int QtToolkit::progressPosition() { return storedPosition_.load(); }

void QtToolkit::addClassItem(const Text& label) {
    calls_.write([this, label] {
        QComboBox& combo = window_.classCombo();
        const int selected = combo.currentIndex();
        combo.addItem(toQString(label));
        combo.setCurrentIndex(selected);
    });
}

int QtToolkit::selectedClassIndex() {
    return calls_.call([this] { return window_.classCombo().currentIndex(); }, -1);
}

Text QtToolkit::nameText() {
    return calls_.call([this] { return fromQString(window_.nameEdit().text()); }, Text{});
}

void QtToolkit::setStatusText(int part, const Text& text) {
    calls_.write([this, part, text] {
        if (QLabel* label = window_.statusPart(part)) {
            label->setText(toQString(text));
        }
    });
}

void QtToolkit::navigateBrowser(const Text& url) {
    calls_.write([this, url] {
        const QUrl target = urlFromGbk(url);
        DetailView* view = window_.detailView();
        // Without the view (its module could not be loaded) the page still opens.
        if (view == nullptr) {
            QDesktopServices::openUrl(target);
            return;
        }
        if (!browserCookies_) browserCookies_.emplace(*view);
        browserCookies_->copyStoreCookies(target);
        view->navigate(target);
    });
}

void QtToolkit::openUrlExternally(const Text& url) {
    calls_.write([url] { QDesktopServices::openUrl(urlFromGbk(url)); });
}

void QtToolkit::showMessage(const Text& text, int icon) {
    if (calls_.isUiThread()) {
        QMessageBox box(boxIcon(icon), messageCaption(), toQString(text), QMessageBox::Ok);
        box.setObjectName("messageBox");
        if (messageBoxHook_) {
            // Runs within exec's event loop, the box on screen by then.
            QTimer::singleShot(0, &box, [this, &box] { messageBoxHook_(box); });
        }
        box.exec();
        return;
    }
    auto wait = std::make_shared<BoxWait>();
    const bool opened = calls_.call(
        [this, text, icon, wait] {
            openWorkerBox(text, icon, wait);
            return true;
        },
        false);
    if (!opened || wait->handshake.wait(CancelToken::current())) {
        return;
    }
    // The work was cancelled while its box was open: the box goes too.
    calls_.post([wait] {
        if (wait->box) {
            wait->box->close();
        }
    });
}

void QtToolkit::openWorkerBox(const Text& text, int icon, const std::shared_ptr<BoxWait>& wait) {
    // The box speaks of what the window shows by then.
    releaseRepaints();
    auto box = std::make_unique<QMessageBox>(boxIcon(icon), messageCaption(), toQString(text), QMessageBox::Ok);
    box->setObjectName("messageBox");
    box->setWindowModality(Qt::NonModal);
    wait->box = box.get();
    QObject::connect(box.get(), &QMessageBox::finished, &calls_, [this, wait, raw = box.get()] {
        wait->handshake.finish();
        const auto open = std::find_if(workerBoxes_.begin(), workerBoxes_.end(),
                                       [raw](const std::unique_ptr<QMessageBox>& held) { return held.get() == raw; });
        if (open != workerBoxes_.end()) {
            // Deleted once its own signal has returned.
            open->release()->deleteLater();
            workerBoxes_.erase(open);
        }
    });
    box->show();
    QMessageBox& shown = *box;
    workerBoxes_.push_back(std::move(box));
    if (messageBoxHook_) {
        messageBoxHook_(shown);
    }
}

void QtToolkit::startWorker(std::function<void()> routine) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([routine = std::move(routine), ended] {
        routine();
        ended->store(true, std::memory_order_release);
    });
    std::vector<Worker> finished;
    const std::lock_guard lock(workersMutex_);
    // Joined outside the lock, on leaving this scope; their routines have returned.
    const auto running = std::partition(workers_.begin(), workers_.end(), [](const Worker& worker) {
        return worker.ended->load(std::memory_order_acquire);
    });
    std::move(workers_.begin(), running, std::back_inserter(finished));
    workers_.erase(workers_.begin(), running);
    workers_.push_back({std::move(thread), std::move(ended)});
}

void QtToolkit::processPendingEvents() { pumpPendingEvents(); }

void QtToolkit::pumpPendingEvents() {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() == application->thread()) {
        QCoreApplication::processEvents();
    }
}

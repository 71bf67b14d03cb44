/*
 * Holds the shared GUI test helpers: an event-loop wait, a message-box catcher, a URL recorder and
 * a window fixture. The catcher registers itself as the toolkit's message-box hook while it lives
 * and either answers each box at once or keeps it open through a QPointer until closing is
 * switched on. WindowTest creates the window first and the toolkit on it second, and tears them
 * down in the reverse order.
 */
#include "GuiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <algorithm>

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    // A condition that already holds returns at once, without starting a nested event loop.
    if (condition()) {
        return true;
    }
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    bool held = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        held = condition();
        if (held || elapsed.elapsed() >= timeoutMs) {
            loop.quit();
        }
    });
    // Checks every 2 ms; between checks the loop handles queued events, so slots queued by worker
    // threads run.
    check.start(2);
    loop.exec();
    // held is the result of the last check, so a timeout gives false.
    return held;
}

MessageBoxCatcher::MessageBoxCatcher(QtToolkit& toolkit, bool closeBoxes) : toolkit_(toolkit), closing_(closeBoxes) {
    toolkit_.setMessageBoxHook([this](QMessageBox& box) { caught(box); });
}

// Clearing the hook stops the toolkit from calling into a catcher that no longer exists.
MessageBoxCatcher::~MessageBoxCatcher() { toolkit_.setMessageBoxHook(nullptr); }

namespace {

void pressOk(QMessageBox& box) {
    // Boxes without an OK button are closed instead.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->click();
    } else {
        box.close();
    }
}

}  // namespace

void MessageBoxCatcher::caught(QMessageBox& box) {
    messages_.push_back({box.windowTitle(), box.text(), box.icon(), box.isModal(), box.parentWidget() != nullptr,
                         box.standardButtons()});
    if (closing_) {
        pressOk(box);
    } else {
        // QPointer becomes null if the box is deleted before closing is switched on, which
        // setClosing checks.
        open_.emplace_back(&box);
    }
}

void MessageBoxCatcher::setClosing(bool closeBoxes) {
    closing_ = closeBoxes;
    if (!closing_) {
        return;
    }
    // Moving the list out first means that a box caught while others are being answered is not in
    // the list being walked.
    const std::vector<QPointer<QMessageBox>> open = std::move(open_);
    open_.clear();
    for (const QPointer<QMessageBox>& box : open) {
        if (box) {
            pressOk(*box);
        }
    }
}

QStringList MessageBoxCatcher::texts() const {
    QStringList result;
    for (const CaughtMessage& message : messages_) {
        result << message.text;
    }
    return result;
}

std::vector<QMessageBox*> MessageBoxCatcher::openBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Only visible QMessageBox windows at top level count.
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

UrlRecorder::UrlRecorder(const QString& scheme) : scheme_(scheme) {
    // Qt calls this object's open slot for URLs of the scheme, in place of the desktop handler.
    QDesktopServices::setUrlHandler(scheme_, this, "open");
}

UrlRecorder::~UrlRecorder() { QDesktopServices::unsetUrlHandler(scheme_); }

QString builtDetailViewModule() { return QStringLiteral(TRADEMARK_BUILT_DETAIL_VIEW_MODULE); }

void WindowTest::SetUp() {
    window_ = std::make_unique<MainWindow>(builtDetailViewModule());
    // The toolkit is built on an existing window, so the window comes first.
    toolkit_ = std::make_unique<QtToolkit>(*window_);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // The browser view comes by itself once the window has been painted.
    ASSERT_TRUE(waitUntil([&] { return window_->hasDetailView(); }, 10000));
}

void WindowTest::TearDown() {
    // The toolkit holds the window, so it goes before the window is destroyed.
    toolkit_.reset();
    window_.reset();
}

#pragma once
// Support code shared by the GUI tests.

#include <QStringList>
#include <QUrl>
#include <functional>

// Runs the event loop until the condition holds or timeoutMs have passed; true when
// it holds. Unlike QTest::qWaitFor it never sleeps between events, so calls that a
// worker queues to the UI thread are handled as promptly as in the program.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// Answers the message boxes a toolkit opens (modal or not) through its message-box
// hook: records each as it appears and, unless told otherwise, presses its OK
// button. The hook is removed when the catcher goes.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/MainWindow.h"
#include "app/QtToolkit.h"

struct CaughtMessage {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    bool owned = false;  // has a parent widget
    QMessageBox::StandardButtons buttons;
};

class MessageBoxCatcher final : public QObject {
    Q_OBJECT

  public:
    explicit MessageBoxCatcher(QtToolkit& toolkit, bool closeBoxes = true);
    ~MessageBoxCatcher() override;

    const std::vector<CaughtMessage>& messages() const { return messages_; }
    // Texts of the recorded boxes, in order.
    QStringList texts() const;
    // Closing on: boxes open now are answered too.
    void setClosing(bool closeBoxes);

    // The visible message boxes right now.
    static std::vector<QMessageBox*> openBoxes();

  private:
    void caught(QMessageBox& box);

    QtToolkit& toolkit_;
    bool closing_;
    std::vector<CaughtMessage> messages_;
    std::vector<QPointer<QMessageBox>> open_;
};

// Stands in for the desktop's URL handler (QDesktopServices::setUrlHandler) while it
// lives, recording the URLs it is asked to open.
class UrlRecorder final : public QObject {
    Q_OBJECT

  public:
    explicit UrlRecorder(const QString& scheme = QStringLiteral("http"));
    ~UrlRecorder() override;

    const std::vector<QUrl>& urls() const { return urls_; }

  public slots:
    void open(const QUrl& url) { urls_.push_back(url); }

  private:
    QString scheme_;
    std::vector<QUrl> urls_;
};

// The detail view's module as built, for the windows the tests make (their own
// folder is not the program's).
QString builtDetailViewModule();

// A fresh main window with the toolkit operations on it, shown, for each test.
class WindowTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QtToolkit> toolkit_;
};

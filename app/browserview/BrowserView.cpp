// The detail view's module: the browser view, its page and its profile. The only
// code of the program that links the browser engine; the window loads it after its
// first paint (app/DetailView.h).

#include <QObject>
#include <QQuickWindow>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <utility>

#include "app/DetailView.h"

namespace {

class BrowserView final : public DetailView {
  public:
    explicit BrowserView(QWidget& window) : page_(&profile_), view_(&window) {
        // Pages are asked for in Chinese, like the rest of the window.
        profile_.setHttpAcceptLanguage(QStringLiteral("zh-CN,zh"));
        view_.setPage(&page_);
    }

    QWidget& widget() override { return view_; }
    void navigate(const QUrl& url) override { view_.setUrl(url); }
    QUrl url() const override { return view_.url(); }

    void setCookie(const QNetworkCookie& cookie, const QUrl& origin) override {
        profile_.cookieStore()->setCookie(cookie, origin);
    }

    void watchCookies(QObject& context, CookieCall added, CookieCall removed) override {
        QWebEngineCookieStore* cookies = profile_.cookieStore();
        QObject::connect(cookies, &QWebEngineCookieStore::cookieAdded, &context, std::move(added));
        QObject::connect(cookies, &QWebEngineCookieStore::cookieRemoved, &context, std::move(removed));
    }

  private:
    // The page belongs to the profile and the view shows the page: they go in the
    // reverse order.
    QWebEngineProfile profile_;
    QWebEnginePage page_;
    QWebEngineView view_;
};

}  // namespace

class BrowserViewModule final : public QObject, public DetailViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TRADEMARK_DETAIL_VIEW_FACTORY_IID)
    Q_INTERFACES(DetailViewFactory)

  public:
    std::unique_ptr<DetailView> createDetailView(QWidget& window) override {
        // The view draws through the scene graph's software renderer into the
        // window's own raster buffer. With the hardware-interface renderer the view
        // would turn the whole window into a composited OpenGL surface, and every
        // repaint of any control (a new row, a step of the busy bar) would recompose
        // the full window: about 10 ms per frame on a machine that renders OpenGL in
        // software, which stalls the event loop while a query fills the list. The
        // detail page is a static document and gains nothing from the other path.
        // It has to be settled before the first scene-graph window, the view, exists,
        // and cannot change after.
        // Once: a second view (the tests make several windows) finds it settled.
        static const bool drawingSettled = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        (void)drawingSettled;
        return std::make_unique<BrowserView>(window);
    }
};

#include "BrowserView.moc"

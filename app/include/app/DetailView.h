#pragma once
// The window's detail view, the browser view that shows a trademark's detail
// page. Its browser engine is large and slow to load, so the view lives in a
// module of its own that the window loads once it has been painted; the program
// itself does not link the engine. This header is all the module and the program
// share: the view's interface, the factory the module offers, and the loading.
// Everything here is for the UI thread only.

#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <QtPlugin>
#include <functional>
#include <memory>

class DetailView {
  public:
    using CookieCall = std::function<void(const QNetworkCookie&)>;

    DetailView() = default;
    virtual ~DetailView() = default;
    DetailView(const DetailView&) = delete;
    DetailView& operator=(const DetailView&) = delete;

    // The view itself, a child of the window it was made for; the window places it.
    virtual QWidget& widget() = 0;
    // Starts loading url and returns without waiting for the page.
    virtual void navigate(const QUrl& url) = 0;
    // Where the view is or is going; empty before the first navigate.
    virtual QUrl url() const = 0;

    // The view's own cookie jar: cookie is set for the origin's pages.
    virtual void setCookie(const QNetworkCookie& cookie, const QUrl& origin) = 0;
    // From here on added (removed) is called with each cookie the view receives
    // (deletes), until context goes.
    virtual void watchCookies(QObject& context, CookieCall added, CookieCall removed) = 0;
};

// What the module offers, as a Qt plugin with this interface id. The id names the
// revision of DetailView: a change to DetailView needs a new one, so a module
// built against another revision is refused instead of called.
class DetailViewFactory {
  public:
    DetailViewFactory() = default;
    virtual ~DetailViewFactory() = default;
    DetailViewFactory(const DetailViewFactory&) = delete;
    DetailViewFactory& operator=(const DetailViewFactory&) = delete;

    // A new view, its widget a child of window (not shown yet), on a profile of its
    // own that asks for pages in Chinese.
    virtual std::unique_ptr<DetailView> createDetailView(QWidget& window) = 0;
};

#define TRADEMARK_DETAIL_VIEW_FACTORY_IID "org.example.halvoran.TrademarkSearch.DetailViewFactory/1"
Q_DECLARE_INTERFACE(DetailViewFactory, TRADEMARK_DETAIL_VIEW_FACTORY_IID)

// The view made by the module at modulePath, or a null view and the reason (one
// line of English naming the path) when the module is missing, cannot be loaded
// or is not a detail-view module of this revision. The module stays loaded for
// the rest of the process.
struct LoadedDetailView {
    std::unique_ptr<DetailView> view;
    QString error;
};
LoadedDetailView loadDetailView(const QString& modulePath, QWidget& window);

// Where the program finds its module: at a path fixed when the program is built,
// relative to the folder the program runs from, the same in the build tree and in
// an installed tree. Call after the application object exists.
QString programDetailViewModule();

/*
 * Keeps the detail view's cookies and the program's cookie store in step. The constructor has the
 * view report each cookie it adds or removes and mirrors that change into the store through
 * writer_, keyed by the store host of the cookie's domain. copyStoreCookies works the other way
 * and hands the view the stored cookies for a URL's host. followRequestProxy sets Qt's
 * process-wide proxy from the environment's proxy for a request URL.
 */
#include "app/BrowserCookies.h"

#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include "http/CookieStore.h"
#include "http/Cookies.h"
#include "http/Proxy.h"

namespace {

Text toText(const QByteArray& bytes) { return Text(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

// The store's key for a cookie domain such as ".www.example.com".
Text storeHostOfDomain(const QString& domain) {
    QString host = domain;
    while (host.startsWith(u'.')) {
        host.remove(0, 1);
    }
    return hostOfUrl(Text("http://") + QUrl::toAce(host).toStdString(), true);
}

}  // namespace

BrowserCookies::BrowserCookies(DetailView& view) : view_(view) {
    view_.watchCookies(
        context_,
        [this](const QNetworkCookie& cookie) {
            writer_.store(storeHostOfDomain(cookie.domain()), toText(cookie.name()), toText(cookie.value()));
        },
        [this](const QNetworkCookie& cookie) {
            writer_.remove(storeHostOfDomain(cookie.domain()), toText(cookie.name()));
        });
}

void BrowserCookies::copyStoreCookies(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return;
    }
    // Cookies are set for scheme, host and port only, and with path "/" each one reaches every
    // page of that origin.
    const QUrl origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const Text host = hostOfUrl(url.toEncoded().toStdString(), true);
    for (const StoredCookie& stored : storedCookies(host)) {
        QNetworkCookie cookie(QByteArray::fromStdString(stored.name), QByteArray::fromStdString(stored.value));
        cookie.setPath(QStringLiteral("/"));
        view_.setCookie(cookie, origin);
    }
}

void followRequestProxy(const Text& url) {
    const Text proxy = environmentProxyFor(url);
    // With no proxy for the URL, the system's settings are switched off too, so requests go
    // direct.
    if (proxy.empty()) {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    const QUrl server(QString::fromStdString(proxy));
    const QString scheme = server.scheme();
    const QNetworkProxy::ProxyType type = scheme == QLatin1String("http")              ? QNetworkProxy::HttpProxy
                                          : scheme.startsWith(QLatin1String("socks5")) ? QNetworkProxy::Socks5Proxy
                                                                                       : QNetworkProxy::DefaultProxy;
    // Any other scheme leaves the current proxy settings untouched.
    if (type == QNetworkProxy::DefaultProxy) {
        return;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(type, server.host(), static_cast<quint16>(server.port())));
}

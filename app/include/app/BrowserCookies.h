#pragma once
// Keeps the browser view in step with the request routine: its cookies with the
// per-user cookie store, so both share one session with the service, and its
// proxy with the one the request routine takes from the environment.

#include <QObject>
#include <QUrl>

#include "app/DetailView.h"
#include "http/CookieStore.h"
#include "text/Text.h"

// Makes the browser view go the way the request routine goes to url (the
// service's address): through the proxy environmentProxyFor(url) names
// (http/Proxy.h), or directly. Left to itself the browser engine reads the
// environment its own way (the upper-case HTTP_PROXY too, and the desktop's
// settings); only where Qt cannot name the proxy (a socks4 or https proxy) is it
// left so. Loopback hosts stay direct either way. Call on the UI thread after the
// application object exists; a browser view loaded later follows it too.
void followRequestProxy(const Text& url);

class BrowserCookies {
  public:
    // From here on every cookie the view receives is stored, and every cookie it
    // deletes is removed, under the registrable host of the cookie's domain, the
    // key the request routine uses. The writes go to the store on a thread of
    // their own, so the UI thread never waits for a store another process holds;
    // the last of them are done before the object goes. UI thread only.
    explicit BrowserCookies(DetailView& view);

    // Hands the store's cookies for the URL's registrable host to the view, for
    // the URL's origin. Call before the view navigates there.
    void copyStoreCookies(const QUrl& url);

  private:
    DetailView& view_;
    CookieStoreWriter writer_;
    // Receiver of the view store's signals; they stop when this object goes.
    QObject context_;
};

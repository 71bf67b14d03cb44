/*
 * Loads the detail view from a separately built Qt plugin and gives that plugin's path beside the
 * executable. loadDetailView returns either a view or an error text, and each failing step stops
 * with a message naming the module.
 */
#include "app/DetailView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include "buildinfo/ModulePaths.h"

LoadedDetailView loadDetailView(const QString& modulePath, QWidget& window) {
    LoadedDetailView loaded;
    // Checked first, so a missing file gets its own message rather than the loader's.
    if (!QFileInfo::exists(modulePath)) {
        loaded.error = QStringLiteral("the detail view's module %1 does not exist").arg(modulePath);
        return loaded;
    }
    // Never unloaded: the browser engine cannot be unloaded from a running process.
    QPluginLoader loader(modulePath);
    QObject* module = loader.instance();
    if (module == nullptr) {
        loaded.error =
            QStringLiteral("cannot load the detail view's module %1: %2").arg(modulePath, loader.errorString());
        return loaded;
    }
    auto* factory = qobject_cast<DetailViewFactory*>(module);
    if (factory == nullptr) {
        loaded.error = QStringLiteral("%1 is not a detail view module of this program's version (it does not offer %2)")
                           .arg(modulePath, QStringLiteral(TRADEMARK_DETAIL_VIEW_FACTORY_IID));
        return loaded;
    }
    loaded.view = factory->createDetailView(window);
    // The factory may hand back no view, and that is reported as an error too.
    if (!loaded.view) loaded.error = QStringLiteral("the detail view's module %1 made no view").arg(modulePath);
    return loaded;
}

// The path is taken relative to the executable's directory, and cleanPath folds "." and ".." parts
// and doubled slashes.
QString programDetailViewModule() {
    return QDir::cleanPath(
        QCoreApplication::applicationDirPath() + u'/' +
        QString::fromUtf8(kDetailViewModule.data(), static_cast<qsizetype>(kDetailViewModule.size())));
}

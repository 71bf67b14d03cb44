/*
 * Prepares the process for the desktop: drawing without OpenGL through Qt's xcb setting, the
 * application and desktop file names, the window icon, and Chinese texts for Qt's own dialogs.
 */
#include "app/DesktopSetup.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>

#include "buildinfo/DesktopEntry.h"

void drawWithoutOpenGl() {
    // A value already set in the environment is kept, and only an unset or empty one becomes
    // "none".
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void setDesktopIdentity() {
    QCoreApplication::setApplicationName(QString::fromLatin1(kWindowClass.data(), kWindowClass.size()));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName.data(), kDesktopFileName.size()));
    // The copy built into the program; useThemeIcon puts the installed theme's in
    // its place later.
    QIcon builtIn;
    // One file for each size, and the icon picks from them by the size asked for.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        builtIn.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(builtIn);
}

void useThemeIcon() {
    const QString name = QString::fromLatin1(kDesktopFileName.data(), kDesktopFileName.size());
    if (QIcon::hasThemeIcon(name)) {
        QApplication::setWindowIcon(QIcon::fromTheme(name));
    }
}

ChineseQtTexts::ChineseQtTexts() {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Only translators that both loaded and were installed are kept, in translators_, which keeps
    // them alive; a missing catalogue leaves those texts untranslated.
    for (const char* catalogue : {"qtbase", "qtwebengine"}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator.get())) {
            translators_.push_back(std::move(translator));
        }
    }
}

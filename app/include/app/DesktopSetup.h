#pragma once
// What the program sets on the application as a whole so that it fits a desktop:
// the names the desktop knows it by, its icon, and Qt's own texts in Chinese.
// UI thread only, after the QApplication exists and before the main window is made,
// unless said otherwise.

#include <QTranslator>
#include <memory>
#include <vector>

// The window and its browser view draw in software (see MainWindow.cpp). Left to
// itself Qt opens an OpenGL context as the application object is made, for the
// browser engine to share, and loading the OpenGL drivers takes longer than
// building and showing the whole window. So on X11 no OpenGL is set up, unless
// the user chose an integration (QT_XCB_GL_INTEGRATION). Call before the
// application object exists; elsewhere it changes nothing.
void drawWithoutOpenGl();

// The application name (the window class), the desktop entry's id, so that the
// taskbar groups the window with its launcher, and the program's icon as built
// into it.
void setDesktopIdentity();

// The icon the installed icon theme has for the program, in place of the built-in
// copy (the same artwork, which a run from the build folder relies on); a theme
// without it changes nothing. Finding it walks the theme's folders, which takes
// longer than a frame, so the program does it after its window's first paint.
void useThemeIcon();

// Chinese as the default locale, so the browser view (started later) speaks it,
// and Qt's Chinese translations of its own texts (message box buttons, the browser
// view's context menu), installed while the object lives. A catalogue that is
// not installed leaves those texts in English.
class ChineseQtTexts {
  public:
    ChineseQtTexts();
    ChineseQtTexts(const ChineseQtTexts&) = delete;
    ChineseQtTexts& operator=(const ChineseQtTexts&) = delete;

    // How many of Qt's catalogues were found and installed.
    int catalogueCount() const { return static_cast<int>(translators_.size()); }

  private:
    std::vector<std::unique_ptr<QTranslator>> translators_;
};
